/*
 * Runs a key-driven menu that tests uncompressed picture encoding and decoding by writing the
 * codec's control, pointer and encoder registers directly. One Uncomp object holds the settings;
 * every turn derives the macroblock count and encoder words from it and from gOutStd, redraws the
 * screen, waits for a key and acts on it, mostly through a helper. The encode and decode helpers
 * set up the generator, stop the codec with a control word, load two sets of buffer pointers, each
 * followed by its encoder word, and set control bit 0. Loop repeats this frame by frame and
 * reports a failed wait to the menu.
 */
#include "baseboard/codecuncomp.h"

#include "baseboard/stdcodes.h"

#include "baseboard/codbuf.h"
#include "baseboard/codec.h"
#include "baseboard/genlock.h"
#include "baseboard/inig.h"
#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <array>

namespace k7q {

namespace {

constexpr int kInterpolReg = 0x184C;
constexpr int kStdReg = 0x1804;
constexpr int kGrabReg = 0x205C;
// Spacing of picture buffers, used between channels in Pointers and between successive frames in
// Loop.
constexpr uint32_t kChOfs = 0x800000;
// The last frame starts at 49 * 0x800000 = 0x18800000, so decode addresses stay below the encode
// area at 0x40000000.
constexpr int kLoopFrames = 50;

// A ch of -1 addresses all channels through the common blocks. The counts and words on the last
// line are derived, so UpdateCounts must run after a change to intra or gOutStd and before they
// are used.
struct Uncomp {
    int ch = -1;
    int intra = 1;
    uint32_t interpol = 4;
    uint32_t mode = 0;
    int uhd = 0;
    std::string uhdText;
    uint32_t nMB = 0, w0 = 0, w1 = 0;
};

bool Is1080i() {
    return (gOutStd & 6) == 2;
}

// Macroblocks per picture of the output standard, and the encoder words that carry them.
void UpdateCounts(Uncomp& u) {
    if (!Is1080i()) u.intra = 0;
    switch (gOutStd & 0xF) {
    case 2:
    case 3:
        u.nMB = u.intra == 0 ? 0x1FE0 : 0xFF0;
        break;
    case 4:
    case 5:
        u.nMB = 0xE10;
        break;
    case 6:
    case 7:
        u.nMB = 0x1FE0;
        break;
    default:
        StdMsg("nMB - Std not managed! " + Hex(static_cast<uint32_t>(gOutStd & 0xF)));
        u.nMB = 0;
    }
    const auto flag = static_cast<uint32_t>(u.intra << 1);
    u.w0 = u.nMB << 16 | flag;
    // W1 counts 0xF0 macroblocks fewer than W0. With standard 2 and intra 1, nMB is 0xFF0, so w0
    // is 0x0FF00002 and w1 is 0x0F000002; bit 0 stays clear for the callers to set.
    u.w1 = (u.nMB - 0xF0) << 16 | flag;
}

int DecodeR(const Uncomp& u) {
    return Is1080i() && u.intra == 0 ? -1 : 0;
}

void Gen(int play, int r, int s = 0) {
    Codec_IniG(gCurMod, play, r, s);
}

// Channels a sequence's per-channel steps visit.
int First(const Uncomp& u) {
    return u.ch < 0 ? 0 : u.ch;
}
int Last(const Uncomp& u) {
    return u.ch < 0 ? 3 : u.ch;
}

bool UhdAll(const Uncomp& u) {
    return u.ch == -1 && u.uhd != 0;
}

// The mode words; in UHD on all channels channel 0 carries W1, and extra bits per channel
// as given.
void ModeWords(const Uncomp& u, uint32_t orBits, const std::array<uint32_t, 4>& uhdBits) {
    // Only UHD on all channels needs a word per channel. Otherwise one write to the selected block
    // is enough, the common one when ch is -1, and uhdBits is ignored.
    if (UhdAll(u)) {
        VWr32(CodecE(0), u.mode | u.w1 | uhdBits[0] | orBits);
        for (int c = 1; c < 4; ++c) VWr32(CodecE(c), u.mode | u.w0 | uhdBits[c] | orBits);
    } else {
        VWr32(CodecE(u.ch), u.mode | u.w0 | orBits);
    }
}

// Gives each visited channel two addresses, one per bank. With top 0x40000000 and stride 0x800000,
// channel 2 starts at 0x41000000; a stride of 0 points all channels at the same data.
void Pointers(const Uncomp& u, uint32_t top, uint32_t stride) {
    for (int c = First(u); c <= Last(u); ++c) {
        const uint32_t a = top + stride * static_cast<uint32_t>(c);
        VWr32(CodecB(c), a);
        VWr32(CodecB(c) + 4, a + kCodBufBank1);
    }
}

void SingleEncode(const Uncomp& u) {
    Gen(0, -1);
    SleepMs(80);
    const uint32_t x = static_cast<uint32_t>(u.intra) << 8;
    VWr32(CodecC(u.ch), 0x20);
    VWr32(CodecC(u.ch) + 4, 0);
    Codec_PosWords(u.ch, u.uhd, x);
    Pointers(u, 0x40000000, kChOfs);
    ModeWords(u, 0, {});
    // The second set goes to the same registers as the first, with address bit 31 added, so the
    // first set's mode words must already be written. Bit 0 of the mode word marks this second
    // set.
    Pointers(u, 0xC0000000, kChOfs);
    ModeWords(u, 1, {});
    // Bit 0 is added to the 0x20 written at the start, once both sets are loaded.
    VWr32(CodecC(u.ch), 0x21);
    SleepMs(40);
}

// common: every channel decodes channel 0's data.
void SingleDecode(const Uncomp& u, bool common) {
    Gen(1, DecodeR(u));
    VWr8(kInterpolReg, static_cast<int>(u.interpol & 0xFF));
    const uint32_t x = static_cast<uint32_t>(u.intra) << 8;
    VWr32(CodecC(u.ch), 0);
    VWr32(CodecC(u.ch) + 4, 0x110);
    VWr32(CodecC(u.ch) + 8, x);
    const uint32_t stride = common ? 0 : kChOfs;
    Pointers(u, 0, stride);
    // These bits reach the registers only for UHD on all channels; channel 0 adds none.
    const std::array<uint32_t, 4> uhdBits{0, 0x2100, 0x4300, 0x6500};
    ModeWords(u, 0, uhdBits);
    Pointers(u, 0x80000000, stride);
    ModeWords(u, 1, uhdBits);
    VWr32(CodecC(u.ch), 1);
    SleepMs(40);
}

// Does the generator and control setup of a decode but loads no pointers or mode words, and leaves
// the control word at 0.
void PlayMode(const Uncomp& u) {
    Gen(1, DecodeR(u));
    VWr8(kInterpolReg, static_cast<int>(u.interpol & 0xFF));
    VWr32(CodecC(u.ch), 0);
    VWr32(CodecC(u.ch) + 4, 0x110);
    VWr32(CodecC(u.ch) + 8, static_cast<uint32_t>(u.intra));
}

// Masking clears the UHD bits, so 0x36 becomes 0x06. This comes before Gen because the generator
// is set up from the output standard.
void Live1080p() {
    gOutStd &= 0xF;
    VWr8(kStdReg, gOutStd);
    VWr8(kGrabReg, 0);
    Gen(0, 0);
}

// Here the generator is set up with the old standard, and the frame wait passes before both UHD
// bits are set, turning 0x06 into 0x36.
void GrabUpConvert() {
    Gen(1, 0, -1);
    VidFrm_WaitN(4);
    gOutStd = (gOutStd & 0xF) | 0x30;
    VWr8(kStdReg, gOutStd);
    VWr8(kGrabReg, 1);
}

// Ends with true at its key, with false where a device failed.
bool Loop(const Uncomp& u, bool encode) {
    const uint32_t x = static_cast<uint32_t>(u.intra) << 8;
    if (encode) {
        T9b_IniGAll(0, gOutStd, -1, 0, 0);
        SleepMs(80);
    } else {
        T9b_IniGAll(1, gOutStd, 0, 0, 0);
        VWr8(kInterpolReg, static_cast<int>(u.interpol & 0xFF));
    }
    Cls();
    PrintLn(encode ? "Loop ENC" : "Loop DEC");
    for (;;) {
        // A key press is looked for after a full round of 50 frames, whereas a failed wait leaves
        // at once.
        for (uint32_t k = 0; k < kLoopFrames; ++k) {
            if (!Codec_LineWaitAny(encode ? 4 : 0)) return false;
            const uint32_t b = k * kChOfs;
            const uint32_t top = encode ? 0x40000000 : 0;
            VWr32(CodecC(u.ch), 0);
            VWr32(CodecC(u.ch) + 4, encode ? 0 : 0x110);
            VWr32(CodecC(u.ch) + 8, x);
            VWr32(CodecB(u.ch), top + b);
            VWr32(CodecB(u.ch) + 4, top + 0x400000 + b);
            // Bit 0 of w0 is always clear, since intra is shifted up by one, so the later + 1 just
            // sets that bit.
            VWr32(CodecE(u.ch), u.w0);
            VWr32(CodecB(u.ch), top + 0x80000000 + b);
            VWr32(CodecB(u.ch) + 4, top + 0x80400000 + b);
            // The start and the second encoder word swap places: encoding loads both words before
            // the start, decoding starts after the first and then gives the second.
            if (encode) {
                VWr32(CodecE(u.ch), u.w0 + 1);
                VWr32(CodecC(u.ch), 1);
            } else {
                VWr32(CodecC(u.ch), 1);
                VWr32(CodecE(u.ch), u.w0 + 1);
            }
            if (!Codec_WaitEncDone()) return false;
        }
        if (!Inkey().empty()) return true;
    }
}

void TestPoint() {
    Cls();
    int m = 0;
    VSelMod(m);
    VWr8(0x1004, 15);
    const std::string e = LineInput("SelTP_Codec ");
    // A byte-wide select: a value past a byte is refused, never cut to its low bits.
    if (const double v = ValAmp(e); !e.empty() && TypedFits(e, v, 0, 255))
        VWr8(gEncBase + 0x3C, static_cast<int>(v));
}

// Values are placed by fixed row and column over the printed labels. The title is row 1 and
// Codec_MenuHead fills rows 2-7, so the E line is row 8 and the intra value belongs on row 10;
// adding or moving a line means changing the Locate calls.
void Draw(const Uncomp& u, const std::string& readText) {
    Cls();
    PrintLn("Codec UnCompress     UHD:          nMB:           Fpga Rd:");
    Codec_MenuHead(1, 34);
    PrintLn(" <E> Test Encode                 <U> CodBuf Dump");
    PrintLn(" <D> Test Decode                 <F> Decode common Cbf Data (ch0)");
    PrintLn(" <L> Loop Encode                 <I> MB intra fld:");
    PrintLn(" <M> Loop Decode                 <N> Interpol mode:");
    PrintLn(" <S> Save Pict (Cbf Ch0)         <G> Get Pict (Cbf Ch0)");
    PrintLn(" <C> Loop RT 1ENC/1DEC           <X> Loop RT 1ENC/3DEC");
    PrintLn(" <Z> Codec mode:                 <H> Hbuf dump");
    PrintLn(" <T> Test point                  <P> Play mode");
    PrintLn(" <J> 1080p Live                  <K> Grab 1080p -> 4K up Conv");
    Locate(1, 27);
    Print(u.uhdText);
    Locate(1, 41);
    Print(HexZ(u.nMB, 4));
    Locate(1, 60);
    Print(readText);
    Locate(4, 10);
    Print(DecStrSp(u.ch) + "  ");
    Locate(5, 11);
    Print(CurModText());
    Locate(10, 52);
    Print(Hex(static_cast<uint32_t>(u.intra)));
    Locate(11, 53);
    Print(Hex(u.interpol));
    Locate(14, 18);
    Print(HexZ(u.mode, 2));
    Locate(21, 70);
    Print(HexZ(static_cast<uint32_t>(gCurPort), 3));
    Locate(22, 1);
}

} // namespace

void T9b_CodecUncompMenu() {
    VWr32(gCodecBase + 0x38, 0);
    // The menu starts with all modules selected and puts this selection back on leaving.
    const int saved = gCurMod;
    int all = -1;
    VSelMod(all);
    Uncomp u;
    u.uhd = CodecUhdMode();
    u.uhdText = Hex(static_cast<uint32_t>(gOutStd)) + UhdModeText(u.uhd);
    std::string readText;
    bool loopFailed = false; // a loop ended at a device failure: its keys are not the menu's
    for (;;) {
        // Recomputed every turn, so a change made by the last key shows in nMB and reaches the
        // save, load and codec helpers.
        UpdateCounts(u);
        Draw(u, readText);
        if (loopFailed) DropLoopKeys();
        loopFailed = false;
        std::string raw;
        WaitKey(raw);
        readText.clear();
        const std::string k = UCaseKey(raw);
        uint32_t v = 0;
        if (k.size() == 1 && k[0] >= '0' && k[0] <= '3') {
            u.ch = k[0] - '0';
        } else if (k == "A") {
            u.ch = -1;
        } else if (const int s = FKeySlot(k); s >= -1) {
            // Slot -1 is accepted too and selects all modules; lower results mean that k is no
            // slot key.
            int m = s;
            VSelMod(m);
        } else if (k == "I") {
            if (Is1080i()) u.intra ^= 1;
        } else if (k == "N") {
            if (PromptHex("Interpol mode (hexa):", v, kHex8)) {
                u.interpol = v;
                // Takes effect at once, while the stored value is written again by each decode or
                // play setup.
                VWr8(kInterpolReg, static_cast<int>(v));
            }
        } else if (k == "Z") {
            // Only stored here; the next single encode or decode puts it into the encoder words.
            if (PromptHex("Codec Mode (hexa):", v, kHex32)) u.mode = v;
        } else if (k == "S") {
            CodBuf_SavePict(0, static_cast<int>(u.nMB));
        } else if (k == "G") {
            CodBuf_GetPict(0, static_cast<int>(u.nMB));
        } else if (Codec_CommonKey(k, readText)) {
        } else if (k == "T") {
            TestPoint();
        } else if (k == "E") {
            SingleEncode(u);
        } else if (k == "*") {
            Gen(1, DecodeR(u));
        } else if (k == "J") {
            Live1080p();
        } else if (k == "K") {
            GrabUpConvert();
        } else if (k == "P") {
            PlayMode(u);
        } else if (k == "D" || k == "F") {
            SingleDecode(u, k == "F");
        } else if (k == "L" || k == "M") {
            loopFailed = !Loop(u, k == "L");
        } else if (k == "Q" || k == KeyEsc) {
            break;
        }
    }
    int m = saved;
    VSelMod(m);
}

} // namespace k7q

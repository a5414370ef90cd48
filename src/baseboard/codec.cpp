/*
 * Drives the encoder and decoder channels of the codec through register writes, as single shots,
 * an encode loop, or two modules working as an encode and decode pair. T9b_CodecMenu keeps the
 * channel, mode and buffer choice in a Menu, which the start functions take as it stands. A start
 * stops the channel, loads buffer pointers and mode word, and sets the enabling bits in a fixed
 * order. The loops pace themselves on video lines or on the encoder's done status. When one of
 * those waits fails, the loop returns false, and the menu drops the waiting keys before it reads
 * the next one.
 */
#include "baseboard/codec.h"

#include "baseboard/stdcodes.h"

#include "baseboard/codbuf.h"
#include "baseboard/genlock.h"
#include "baseboard/inig.h"
#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace k7q {

namespace {

// Register distance between two channels: channel 2 sits 0x1000 above its base.
constexpr int kChStep = 0x800;
constexpr int kTestPoint = 0x1004;
constexpr int kInterpol = 0x184C;
constexpr int kVitfTp = 0x223C;
constexpr uint32_t kEncDone = 3;
constexpr int kEncWaitMs = 250; // several frames of the slowest standard
// Buffer distance between channels in single shots: 8 MB, split into a first and a second buffer
// of 4 MB by kSecondBuf.
constexpr uint32_t kPtrStride = 0x800000;
// The closer spacing of the real-time loops. Four channels take 4 * 0x89000 = 0x224000 bytes,
// which stays below the second buffer at 0x400000.
constexpr uint32_t kPtrStrideRt = 0x89000;
constexpr uint32_t kSecondBuf = 0x400000;
constexpr int kSliceLines = 10;

// r for a decode: the line register is left off on the 1080i pair.
int DecodeR() {
    // Looks at bits 1 and 2 only, so the UHD bits 4 and 5 do not matter: 2, 3 and 0x12 give -1,
    // while 0 and 4 give 0.
    return (gOutStd & 6) == 2 ? -1 : 0;
}

bool LineWait(int line, int& field) {
    if (VidLine_Wait(line, field)) return true;
    // An Esc still waiting after a failed wait is taken out here, so it does not leave the menu as
    // well.
    if (PeekKey() == KeyEsc) Inkey();
    return false;
}

void Sel(int slot) {
    int m = slot;
    VSelMod(m);
}

// kSliceLines reads of one register as lines; false when a read did not come (the dump
// is then not written: a file of values nobody read would pass for the encoder's).
bool ReadLines(int addr, int digits, std::vector<std::string>& lines) {
    for (int i = 0; i < kSliceLines; ++i) {
        uint32_t v = 0;
        if (!VRd32(addr, v)) return false;
        // Zero digits means no padding, as in the size dump; the complexity dump asks for eight.
        lines.push_back(digits == 0 ? Hex(v) : HexZ(v, digits));
    }
    return true;
}

void WriteSizeDump() {
    std::vector<std::string> lines{"Slize Size of Main Encoder : "};
    // The dumps read channel 0 whatever channel the menu has chosen. A failed read in either half
    // returns before the file is touched, so an older size.txt stays as it was.
    if (!ReadLines(CodecE(0) + 8, 0, lines)) return;
    lines.emplace_back("Slize Size of Recovery Encoder : ");
    if (!ReadLines(CodecE(0) + 0x10, 0, lines)) return;
    if (const FileResult r = WriteLinesAtomic("size.txt", lines); !r)
        ErrMsg("Cannot write file size.txt" + r.Why());
    else
        FileSavedMsg("size.txt");
}

void WriteGradDump() {
    std::vector<std::string> lines{"Complexity and QP applied for Slices: "};
    if (!ReadLines(CodecE(0) + 0x38, 8, lines)) return;
    if (const FileResult r = WriteLinesAtomic("grad.txt", lines); !r)
        ErrMsg("Cannot write file grad.txt" + r.Why());
    else
        FileSavedMsg("grad.txt");
}

// State of one stay in the codec menu. It is not read back from the module, so fixedQp starts at 0
// on each entry whatever the register holds. A ch of -1 stands for all four channels.
struct Menu {
    int ch = 0;
    int uhd = 0;
    uint32_t mode = 0;
    int fixedQp = 0;
    uint32_t decBuf = 0;
};

// The encoder's start: pointers first with bit 31 clear, then set; the mode word with bit 0
// only when the encoder is to run.
void StartEncode(const Menu& mn, uint32_t offset, int stride, bool run = true) {
    VWr32(CodecC(mn.ch), 0);
    // Bit 30 is set in both pointer writes and bit 31 only in the second. For channel 2 with
    // offset 0 and stride 0 the first pair is 0x41000000 and 0x41400000, the second 0xC1000000 and
    // 0xC1400000. The offset has to leave bits 30 and 31 clear.
    Codec_SetBufAdd2(mn.ch, mn.uhd, offset | 0x40000000u, stride);
    VWr32(CodecE(mn.ch), mn.mode);
    Codec_SetBufAdd2(mn.ch, mn.uhd, offset | 0xC0000000u, stride);
    // This write differs from the earlier mode write in bit 0 alone, so mn.mode is expected to
    // have that bit clear.
    if (run) VWr32(CodecE(mn.ch), mn.mode | 1);
    VWr32(CodecC(mn.ch), 1);
}

// The decoder's start once its run register is 0 (the caller stopped it).
void RunDecode(const Menu& mn, uint32_t offset, int stride) {
    // The order differs from the encoder's: the run register goes to 1 before mode bit 0, and the
    // pointers with bit 31 come last. Both pointer words get the same address, so the decoder
    // shows one buffer instead of alternating between two.
    Codec_SetBufAdd(mn.ch, mn.uhd, offset, stride);
    VWr32(CodecE(mn.ch), mn.mode);
    VWr32(CodecC(mn.ch), 1);
    VWr32(CodecE(mn.ch), mn.mode | 1);
    Codec_SetBufAdd(mn.ch, mn.uhd, offset | 0x80000000u, stride);
}

void StartDecode(const Menu& mn, uint32_t offset, int stride) {
    VWr32(CodecC(mn.ch), 0);
    RunDecode(mn, offset, stride);
}

void SingleEncode(const Menu& mn) {
    Codec_IniG(gCurMod, 0, -1);
    VWr32(CodecC(mn.ch) + 4, 0);
    Codec_PosWords(mn.ch, mn.uhd, 0);
    StartEncode(mn, 0, 0);
    SleepMs(20);
}

void SingleDecode(const Menu& mn) {
    Codec_IniG(gCurMod, 1, DecodeR());
    VWr32(CodecC(mn.ch) + 4, 0x110);
    VWr32(CodecC(mn.ch) + 8, 0);
    VWr8(kInterpol, 4);
    // The decode buffer matches what a single encode wrote: for channel 0, offset 0 is the
    // encoder's first buffer and 0x400000 its second.
    StartDecode(mn, mn.decBuf, 0);
    SleepMs(40);
}

void FixedQp(Menu& mn) {
    // Each call flips the state. Switching off writes one register and asks for nothing.
    if (mn.fixedQp == 1) {
        mn.fixedQp = 0;
        VWr32(CodecE(mn.ch) + 0x20, 0);
        return;
    }
    mn.fixedQp = 1;
    VWr32(CodecE(mn.ch) + 0x20, 1);
    // The QP is clamped to 10..60, and a typed number past them is told the value taken.
    const std::string text = LineInput("QP zone :");
    const double typed = Val(text);
    // The range is tested before rounding, so 60.4 counts as past the end and gives 60, while 33.6
    // is rounded to 34. An entry of blanks is not reported as clamped.
    const int qp = typed > 60 ? 60 : typed < 10 ? 10 : CIntRound(typed);
    if (!Trim(text).empty() && (typed > 60 || typed < 10)) NumberClamped(text, qp);
    // The same register is written ten times, with no zone number in the address or the value, so
    // all ten writes must be made.
    for (int zone = 0; zone < 10; ++zone) VWr32(CodecE(mn.ch) + 0x24, static_cast<uint32_t>(qp));
}

// The loops below end with true at their own key, with false where a device failed.
bool EncodeLoop(const Menu& mn) {
    T9b_IniGAll(0, gOutStd, -1, 0, 0);
    SleepMs(80);
    Cls();
    PrintLn("Loop ENC");
    for (;;) {
        for (uint32_t k = 0; k < 8; ++k) {
            Print(".");
            if (!Codec_LineWaitAny(4)) return false;
            // Eight buffer pairs are used in turn, 8 MB apart; the last pair starts at offset
            // 0x3800000. The step follows the frame number and not the channel, which is why the
            // pointers are written here directly.
            const uint32_t b = k * kPtrStride;
            VWr32(CodecC(mn.ch), 0);
            VWr32(CodecC(mn.ch) + 4, 0);
            VWr32(CodecC(mn.ch) + 8, 0);
            VWr32(CodecB(mn.ch), 0x40000000 + b);
            VWr32(CodecB(mn.ch) + 4, 0x40400000 + b);
            VWr32(CodecE(mn.ch), mn.mode);
            VWr32(CodecB(mn.ch), 0xC0000000 + b);
            VWr32(CodecB(mn.ch) + 4, 0xC0400000 + b);
            VWr32(CodecE(mn.ch), mn.mode | 1);
            VWr32(CodecC(mn.ch), 1);
            if (!Codec_WaitEncDone()) return false;
        }
        // Looked at once per eight frames, so a key takes effect at the end of the round.
        if (!Inkey().empty()) return true;
    }
}

// Module slot 0 encodes, slot 1 decodes what it wrote: the set-up of both.
void RealTimeSetUp(const Menu& mn, int decR) {
    // The decoder is set up first and slot 0 is left selected. The loops select a slot again
    // before each half of a frame and do not rely on this.
    Sel(1);
    Codec_IniG(1, 1, decR);
    VWr8(kInterpol, 4);
    VWr32(CodecC(mn.ch) + 4, 0x110);
    VWr32(CodecC(mn.ch) + 8, 0);
    Sel(0);
    Codec_IniG(0, 0, -1);
    VWr32(CodecC(mn.ch) + 4, 0);
    Codec_PosWords(mn.ch, mn.uhd, 0);
    PrintLn("Loop ENC/DEC");
}

// Keys both real-time loops take; true when the loop ends.
bool RealTimeKey(const std::string& k, bool& handled) {
    // The result says whether to end, and handled says whether the key was used here. Q, space and
    // Esc end the loop with handled false, and an empty key gives false for both. H and C leave
    // slot 1 selected.
    handled = true;
    if (k == "H") {
        for (int s = 0; s < 2; ++s) {
            Sel(s);
            VWr8(kTestPoint, 7);
        }
    } else if (k == "C") {
        for (int s = 0; s < 2; ++s) {
            Sel(s);
            VWr8(kTestPoint, 15);
            VWr8(CodecE(0) + 0x3C, 0);
        }
    } else {
        handled = false;
    }
    return k == "Q" || k == " " || k == KeyEsc;
}

bool RealTimeSingle(const Menu& mn) {
    Cls();
    PrintLn("Loop real time 1 x encode / 1 x decode");
    RealTimeSetUp(mn, DecodeR());
    for (;;) {
        Sel(1);
        if (!Codec_LineWaitAny(10)) return false;
        // The decoder starts before the encoder on the same offset 0, so it takes what earlier
        // frames left there.
        StartDecode(mn, 0, 1);
        Sel(0);
        StartEncode(mn, 0, 1);
        // Reads the status of the selected module, so slot 0 must still be selected here.
        if (!Codec_WaitEncDone()) return false;
        bool handled = false;
        if (RealTimeKey(UCaseKey(Inkey()), handled)) return true;
    }
}

bool RealTimeDouble(const Menu& mn) {
    Cls();
    PrintLn("Loop real time 1 x encode / 1 x decode");
    PrintLn();
    PrintLn("<0>Dis Cod  <1>Enbl Cod  <H>K7Q Tf  <C>Tp Cod  <V>Tp Vitf  <W>Tp Vitf");
    PrintLn();
    int encEnable = 1;
    uint32_t encOfs = 0, decOfs = 0;
    RealTimeSetUp(mn, -1);
    for (;;) {
        Sel(1);
        int field = 0;
        if (!LineWait(0, field)) return false;
        // One stop, then the field to show and the decoder's start.
        VWr32(CodecC(mn.ch), 0);
        // Picks the field opposite to the one just reported: field 0 gives 0x101, field 1 gives
        // 0x100.
        VWr32(CodecC(mn.ch) + 4, static_cast<uint32_t>((field ^ 1) | 0x100));
        RunDecode(mn, decOfs, 1);
        Sel(0);
        // With the encoder disabled its mode word keeps bit 0 clear; the run bit is set all the same.
        StartEncode(mn, encOfs, 1, encEnable == 1);
        if (!LineWait(40, field)) return false;
        // The buffers the engines chose; without them there is no next frame to set up.
        uint32_t v = 0;
        // Slot 0 is still selected, so this asks the encoder's record engine; the play engine is
        // read from slot 1 below. Any nonzero answer means the buffer at 0x800000. Both offsets
        // are used in the next frame, and the first frame runs with 0.
        if (!VRd32(kCodBufRecSel, v)) return false;
        encOfs = v != 0 ? kPtrStride : 0;
        Sel(1);
        if (!VRd32(kCodBufPlaySel, v)) return false;
        decOfs = v != 0 ? kPtrStride : 0;
        const std::string k = UCaseKey(Inkey());
        bool handled = false;
        if (RealTimeKey(k, handled)) return true;
        if (handled) continue;
        if (k == "0") {
            encEnable = 0;
        } else if (k == "1") {
            encEnable = 1;
        } else if (k == "U") {
            CodBuf_Edit(0);
            // The editor has used the screen, so it is cleared before the loop goes on; the key
            // legend is not drawn again.
            Cls();
        } else if (k == "D" || k == "V" || k == "W") {
            for (int s = 0; s < 2; ++s) {
                Sel(s);
                if (k == "D") {
                    VWr8(kTestPoint, 15);
                    VWr8(CodecE(0) + 0x3C, 2);
                } else {
                    VWr8(kTestPoint, 14);
                    VWr32(kVitfTp, k == "V" ? 1 : 3);
                }
            }
        }
    }
}

} // namespace

int CodecC(int c) {
    // Channel -1 gives the address one step of 0x800 below the base. The start functions pass it
    // through unchanged, while the pointer functions spread it over channels 0 to 3.
    return gCodecBase + c * kChStep;
}
int CodecE(int c) {
    return gEncBase + c * kChStep;
}
int CodecB(int c) {
    return gCodBufBase + c * kChStep;
}

int CodecUhdMode() {
    // Bits 4 and 5 of the standard: 0x23 gives 2, and 0x03 gives 0.
    return gOutStd >> 4 & 3;
}

void Codec_SetBufAdd(int channel, int uhd, uint32_t address, int stride) {
    // Real-time spacing wins over the UHD test. Otherwise UHD gives a step of 0, so all channels
    // share one address, and other modes place them 8 MB apart. In real time, channel 3 lies at
    // address + 0x19B000.
    const uint32_t s = stride != 0 ? kPtrStrideRt : uhd != 0 ? 0 : kPtrStride;
    const int first = channel < 0 ? 0 : channel, last = channel < 0 ? 3 : channel;
    for (int c = first; c <= last; ++c) {
        const uint32_t a = address + s * static_cast<uint32_t>(c);
        VWr32(CodecB(c), a);
        VWr32(CodecB(c) + 4, a);
    }
}

void Codec_SetBufAdd2(int channel, int /*uhd*/, uint32_t address, int stride) {
    const uint32_t s = stride != 0 ? kPtrStrideRt : kPtrStride;
    const int first = channel < 0 ? 0 : channel, last = channel < 0 ? 3 : channel;
    for (int c = first; c <= last; ++c) {
        const uint32_t a = address + s * static_cast<uint32_t>(c);
        VWr32(CodecB(c), a);
        // The second pointer lies 4 MB above the first, where Codec_SetBufAdd would repeat the
        // first. UHD makes no difference here, so the four encoders keep separate buffers.
        VWr32(CodecB(c) + 4, a + kSecondBuf);
    }
}

void Codec_PosWords(int channel, int uhd, uint32_t base) {
    static constexpr uint32_t kPos[4] = {0x00, 0x21, 0x43, 0x65};
    // Only UHD on all channels needs a word per channel; with base 0, channel 2 gets 0x43. In the
    // other cases base goes out in a single write, which for channel -1 goes to the address one
    // step below the base.
    if (channel == -1 && uhd != 0) {
        for (int c = 0; c < 4; ++c) VWr32(CodecC(c) + 8, base + kPos[c]);
    } else {
        VWr32(CodecC(channel) + 8, base);
    }
}

bool Codec_WaitEncDone() {
    uint32_t v = 0;
    for (int ms = 0;; ++ms) {
        // Asks for the status at gEncBase, channel 0's register, whichever channel was started.
        // The first read comes before any sleep, so an encoder already done costs no wait.
        VRd32(gEncBase, v);
        if (!gDprStatus.Ok()) return false; // reported by the mailbox layer
        if (v == kEncDone) return true;
        if (PeekKey() == KeyEsc) {
            Inkey();
            ErrMsg("Encoder wait left with Esc - last status: 0x" + HexZ(v, 8));
            return false;
        }
        // The counter counts sleeps of 1 ms, not clock time; the time taken by the reads comes on
        // top.
        if (ms >= kEncWaitMs) {
            ErrMsg("Encoder not done after " + DecStr(kEncWaitMs) + " ms - last status: 0x" + HexZ(v, 8));
            return false;
        }
        SleepMsFixed(1);
    }
}

bool Codec_CommonKey(const std::string& k, std::string& readText) {
    uint32_t addr = 0, data = 0;
    if (k == "U") {
        CodBuf_Edit(-1);
    } else if (k == "W") {
        if (PromptHex("Write add (hexa)", addr, kHex32) && PromptHex("Data for write (hexa)", data, kHex32))
            VWr32(static_cast<int>(addr), data);
    } else if (k == "R") {
        // A refused entry still returns true, because the key was meant for this function and must
        // not be tried as another command.
        if (!PromptHex("Read add (hexa)", addr, kHex32)) return true;
        VRd32(static_cast<int>(addr), data);
        if (gDprStatus.Ok()) readText = HexZ(data, 8);
    } else {
        return false;
    }
    return true;
}

void Codec_IniG(int slot, int play, int r, int s) {
    // IniG works on local copies, so whatever it does to its arguments reaches neither the caller
    // nor gOutStd.
    int p = play, st = gOutStd, rr = r, ss = s, p2 = 0;
    IniG(slot, p, st, rr, ss, p2);
}

bool Codec_LineWaitAny(int line) {
    if (VidLine_WaitAny(line)) return true;
    if (PeekKey() == KeyEsc) Inkey();
    return false;
}

void Codec_MenuHead(int indent, int rightCol) {
    const std::string in(indent, ' ');
    PrintLn("-----------------");
    PrintLn();
    PrintLn(in + "Channel:          <0><1><2><3><A>");
    PrintLn(in + "Module:           <F1-F8><F9>");
    PrintLn();
    const std::string write = in + "<W> Write32 FPGA";
    // Pads so that the right-hand entry starts in column rightCol: with indent 5 the left part has
    // 21 characters, and 13 blanks follow for column 35. rightCol must be greater than that
    // length, or the unsigned difference wraps to a huge count.
    PrintLn(write + std::string(static_cast<size_t>(rightCol - 1) - write.size(), ' ') + "<R> Read32 FPGA");
}

void Codec_TestPoint() {
    Cls();
    // Test point 15 is selected before the question, so it stays selected even when the number is
    // refused or left empty.
    VWr8(kTestPoint, 15);
    const std::string e = LineInput("SelTP_Codec ");
    // A byte-wide select: a value past a byte is refused, never cut to its low bits.
    if (const double v = ValAmp(e); !e.empty() && TypedFits(e, v, 0, 255))
        VWr8(CodecE(0) + 0x3C, static_cast<int>(v));
}

void T9b_CodecMenu() {
    VWr32(gCodecBase + 0x38, 0);
    Menu mn;
    // Taken once on entry; a change of gOutStd while the menu is open does not reach mn.uhd.
    mn.uhd = CodecUhdMode();
    std::string readText;
    bool loopFailed = false; // a loop ended at a device failure: its keys are not the menu's
    for (;;) {
        Cls();
        PrintLn("Test Menu Codec     UHD:" + UhdModeText(mn.uhd) + "   Fpga Rd:" + readText);
        Codec_MenuHead(5, 35);
        PrintLn("     <E> Test Encode              <F> Fixed QP:" + DecStrSp(mn.fixedQp));
        PrintLn("     <L> Loop Encode              <X> Codec Mode: " + HexZ(mn.mode, 2));
        PrintLn("     <S> Size Dump                <G> Complexity Dump");
        PrintLn("   <D/C> Decode Buf 0/1           <T> Test point");
        PrintLn("     <U> CodBuf Dump              <P> DumpHbuf ");
        PrintLn("     <H> K7q Tf Spl Buf           <Y> Ch0-ENC Ch1-DEC Spl Buf");
        PrintLn("     <K> K7q Tf Dbl Buf           <Z> Ch0-ENC Ch1-DEC Dbl Buf");
        PrintLn();
        Locate(4, 15);
        Print(DecStrSp(mn.ch) + "  ");
        Locate(5, 16);
        Print(CurModText());
        // Done just before the wait for a key, so keys typed during the failed loop are not
        // carried out as menu commands.
        if (loopFailed) DropLoopKeys();
        loopFailed = false;
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        // Cleared before the key is handled, because Codec_CommonKey may fill it for the next
        // screen.
        readText.clear();
        Locate(22, 1);
        static const std::vector<std::pair<std::string, uint32_t>> kDecBuf{
            {"D", 0}, {"C", 0x400000}, {"B", 0x800000}, {"V", 0xC00000}};
        // Here -1 is a valid selection, so a key that is no function key has to come back as less
        // than -1 to reach the tests below.
        if (const int s = FKeySlot(k); s >= -1) {
            Sel(s);
        } else if (k.size() == 1 && k[0] >= '0' && k[0] <= '3') {
            mn.ch = k[0] - '0';
        } else if (k == "A") {
            mn.ch = -1;
        } else if (k == "*") {
            // The verify overwrites 2 * n bytes at 16 MB, which is where the first buffer of
            // channel 2 lies with the 8 MB spacing.
            loopFailed = !CodBuf_LoopVerify(0x1000000);
        } else if (Codec_CommonKey(k, readText)) {
        } else if (k == "T") {
            Codec_TestPoint();
        } else if (k == "E") {
            SingleEncode(mn);
        } else if (auto it = std::find_if(kDecBuf.begin(), kDecBuf.end(),
                                          [&](const auto& d) { return d.first == k; });
                   it != kDecBuf.end()) {
            mn.decBuf = it->second;
            SingleDecode(mn);
        } else if (k == "F") {
            FixedQp(mn);
        } else if (k == "L") {
            loopFailed = !EncodeLoop(mn);
        } else if (k == "Y") {
            loopFailed = !RealTimeSingle(mn);
        } else if (k == "Z") {
            loopFailed = !RealTimeDouble(mn);
        } else if (k == "S") {
            WriteSizeDump();
        } else if (k == "G") {
            WriteGradDump();
        } else if (k == "X") {
            uint32_t v = 0;
            // A refused entry keeps the old mode. The value takes effect at the next start, since
            // nothing is written to the module here.
            if (PromptHex("Codec Mode Hexa (b7=SL_Skip b5=high BR b4=XAVC) ", v, kHex32)) mn.mode = v;
        } else if (k == "Q" || k == KeyEsc) {
            return;
        }
    }
}

} // namespace k7q

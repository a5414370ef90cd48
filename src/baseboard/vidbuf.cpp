/*
 * Runs the video buffer test screen: a loop redraws the legend, waits for a key and carries out
 * one register action until Q or Esc. The three fills set up a FIFO, then meet in VidBuf_FillMb,
 * which sends each block's position followed by 256 words made by VidBuf_MbWord. The analyser goes
 * the other way and prints words read from the same data register. One State lives for a visit to
 * the menu and carries the freeze, intra and fill settings between keys; it records what the keys
 * chose and is not read back from the board.
 */
#include "baseboard/vidbuf.h"

#include "baseboard/videomenu.h"

#include "baseboard/ctrlregs.h"
#include "baseboard/genlock.h"
#include "baseboard/glkmenu.h"
#include "baseboard/inig.h"
#include "baseboard/tbentry.h"
#include "baseboard/vidmon.h"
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

#include <algorithm>
#include <array>
#include <vector>

namespace k7q {

namespace {

constexpr int kCtrl = 0x1A00, kAllWord1 = 0x1A04, kAllWord2 = 0x1A08, kIdFifoReset = 0x1A38;
constexpr int kVertFilter = 0x11C0;
constexpr int kFifoBase = 0x2200, kChStep = 0x800;
constexpr int kMbData = 0x2234, kMbPos = 0x2238, kTestPoint = 0x223C, kTpSelect = 0x1004;
// A block is 16 x 16 words of 4 bytes, 1024 bytes in one buffer write.
constexpr int kWords = 256, kBlockBytes = kWords * 4;
constexpr int kWidth32 = 2;
constexpr uint32_t kSample = 0x3FF;
// A block column or row is one byte of the position word.
constexpr int kMbMax = 0xFF;

const char* const kLegend[] = {
    "-----------------",
    "",
    " <F1-F8> Sel Module                  <W> Write FPGA",
    "     <S> Set video standard          <F> Fill MB manual (Play mode)",
    "     <?> Auto detect Status          <G> Fill MB sequence (Play mode)",
    "     <P> Ini G Play                  <0> Reset ID FF",
    "     <R> Ini G Rec                   <5> Err flag",
    "     <*> Status                      <A> Analyze Bloc (Vid Frz, Rec mode)",
    "     <I> TQVA Reini All Mod          <V> Video run",
    "     <1> Dwc Dis VertFil             <Z> Video frz",
    "     <2> Debug2                      <7> Codec frz-run-cpu",
    "     <3> Debug3                      <8> Codec frz-overrun-cpu",
    "     <D> Delay in                    <9> MB_intra_fld",
    "     <T> Test point                  ",
    "     <E> TP Ref Phase",
    "",
};

struct State {
    int freeze = 0, intra = 0, vertFilter = 0;
    int mbx = 0, mby = 0;
    // The fill mode of F, G and H and the analyser's half selector share one variable, so
    // the analyser's last half is the mode an empty F entry keeps.
    int mode = 0;
};

// Puts the same 10-bit sample in both halves of a word: 512 gives 0x80200. The mask keeps a larger
// value from spilling into the upper half.
uint32_t Both(uint32_t v) { return (v & kSample) << 10 | (v & kSample); }

// Bit 0 of the first register is clear while the selector and the intra flag (bit 8) are written
// and is set last, so both are in place by then. With kCtrl as base the same offsets land on
// kAllWord1 and kAllWord2.
void FifoSetUp(int base, int selector, int intra) {
    VWr32(base, 4);
    VWr32(base + 4, static_cast<uint32_t>(selector));
    VWr32(base + 8, static_cast<uint32_t>(intra) << 8);
    VWr32(base, 5);
}

void Draw(const State& s) {
    Cls();
    PrintLn("Test Menu VidBuf          Video Frz=" + Hex(static_cast<uint32_t>(s.freeze & 0xF)) +
            "  MB_intra_fld=" + Hex(static_cast<uint32_t>(s.intra & 0xF)));
    for (const char* t : kLegend) PrintLn(t);
    Locate(11, 30);
    Print(Hex(static_cast<uint32_t>(s.vertFilter & 0xF)));
    Locate(4, 21);
    Print(CurModText());
    Locate(22, 1);
}

void ErrorFlags() {
    Cls();
    uint32_t v = 0;
    PrintLn("Error Flag Status: " + (VRd32(kMbPos, v) ? HexZ(v & 0xFF, 2) : std::string("--")));
    PrintLn();
    PrintLn("<Del> to clear flag    <Other Keys> to exit>");
    std::string k;
    WaitKey(k);
    // Any other key leaves the flags as they are.
    if (k == KeyDel2) {
        VWr32(kMbPos, 4);
        VWr32(kMbPos, 0);
    }
}

// The output standard word: its code, and the line of it the fills print.
struct OutStd {
    int A = 0, B = 0, C = 0, V = 0;
    int Code() const { return V & 0xF; }
    // V = 0x1A splits into code 10 and UHD mode 1.
    int Uhd() const { return V >> 4; }
};

OutStd ReadOutStd() {
    OutStd o;
    T9bGlk_RdOutStd(o.A, o.B, o.C, o.V);
    return o;
}

void PrintNewStd(const OutStd& o) {
    Print("NewStd:" + DecStrSp(o.Code()));
    PrintZone();
    Print("UhdMode" + DecStrSp(o.Uhd()));
    PrintZone();
    PrintLn("b12G5" + DecStrSp(o.C));
}

// Fills a whole picture in 16 x 16 blocks: 80 x 45 covers 1280 x 720, 120 x 68 covers 1920 x 1080
// with the last row rounded up, and 240 x 135 covers 3840 x 2160. An SD code keeps the 80 x 45
// default.
void SequenceFill(State& s) {
    Cls();
    s.mode = 0;
    FifoSetUp(kFifoBase, 0x110, s.intra);
    const OutStd o = ReadOutStd();
    PrintNewStd(o);
    // Bit 1 is set in just the codes whose table rows are 1080-line: 2, 3, 6, 7, 10, 11, 14 and
    // 15.
    const bool lines1080 = (o.Code() & 2) != 0;
    int nx = 80, ny = 45;
    if (o.Uhd() > 0) {
        nx = 240;
        ny = 135;
    } else if (lines1080) {
        nx = 120;
        // With intra set a 1080-line picture takes half the rows, 34 of 68.
        ny = s.intra == 1 ? 34 : 68;
    }
    Print("nmbx:" + DecStrSp(nx));
    PrintZone();
    PrintLn("nmby:" + DecStrSp(ny));
    VidBuf_FillMb(0, nx, 0, ny, 0);
}

void PartialFill(State& s) {
    Cls();
    s.mode = 0;
    FifoSetUp(kFifoBase, 0x110, s.intra);
    const OutStd o = ReadOutStd();
    s.mode = InputDec("Mode", INT_MIN, INT_MAX);
    // The rows from 160 on, each a byte of the block address.
    const int ny = InputDec("nmby", 0, kMbMax - 160 + 1);
    PrintNewStd(o);
    // At most 96 rows are accepted, so the last one is 160 + 96 - 1 = 255.
    VidBuf_FillMb(0, 128, 160, ny, s.mode);
}

void ManualFill(State& s) {
    // An empty entry keeps the value; a refused one ends the fill before anything is written.
    int ch = 0;
    // ch starts at 0, so an empty entry here means channel 0; the other three entries keep their
    // values from the last use.
    if (EnterDec("FIFO Ch (0123 or 4=all)", ch, 0, 4) == Typed::Refused) return;
    if (EnterDec("mbx", s.mbx, 0, kMbMax) == Typed::Refused) return;
    if (EnterDec("mby", s.mby, 0, kMbMax) == Typed::Refused) return;
    if (EnterDec("mode", s.mode, INT_MIN, INT_MAX) == Typed::Refused) return;
    // Channel 2 gives 0x2200 + 2 x 0x800 = 0x3200; 4 goes through the common registers instead.
    const int base = ch == 4 ? kCtrl : kFifoBase + ch * kChStep;
    Cls();
    FifoSetUp(base, 0x100, s.intra);
    VidBuf_FillMb(s.mbx, 128, s.mby, 1, s.mode);
}

// Shows 256 words per key press. Space switches between the upper and lower sample, Z arms again
// and restarts the page count, Esc leaves, and any other key reads on.
void Analyser(State& s) {
    Cls();
    const int row = InputDec("mby", 0, kMbMax);
    // The upper limit leaves room for the 0x100 added below, so the sum cannot overflow.
    const int buf = InputDec("buf", INT_MIN, INT_MAX - 0x100);
    s.mode = 0;
    bool armed = true;
    int page = 0;
    for (;;) {
        if (armed) {
            VWr32(kAllWord2, static_cast<uint32_t>((s.intra << 8) + row));
            VWr32(kFifoBase + 4, static_cast<uint32_t>(buf + 0x100));
            // Bit 0 is cleared here and set again once the row, the buffer and the two kMbPos
            // writes are done; bit 1 carries the freeze state throughout, so a frozen picture sees
            // 2, then 3.
            VWr32(kCtrl, static_cast<uint32_t>(s.freeze * 2));
            VWr32(kMbPos, 0xC0);
            VWr32(kMbPos, 0x40);
            VWr32(kCtrl, static_cast<uint32_t>(s.freeze * 2 + 1));
            uint32_t flags = 0;
            // Both reads are made for the access itself; their value is dropped.
            VRd32(kMbPos, flags);
            VRd32(kMbPos, flags);
            armed = false;
            page = 0;
        }
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 16; ++c) {
                uint32_t w = 0;
                // Every read uses the same address, so r and c only lay out the screen. A failed
                // read prints a filler of the same width, which keeps the columns aligned.
                if (!VRd32(kMbData, w)) {
                    Color(12, 0);
                    Print("--- ");
                    continue;
                }
                // The upper half is shifted with its sign and not masked to 10 bits, which is why
                // the print below cuts it to three hex digits.
                const int v = s.mode == 0 ? static_cast<int32_t>(w) >> 10 : static_cast<int>(w & kSample);
                // The fill pattern's coordinates, 256 + x or y, stay below 512 for values up to
                // 255 and so stand out in yellow against its 512 + k background.
                Color(v < 512 ? 14 : 7, 0);
                Print(HexZ(static_cast<uint32_t>(v) & 0xFFF, 3) + " ");
            }
            Color(7, 0);
            if (r == 0)
                Print("  " + DecZ(page, 4) + " 0x" + HexZ(static_cast<uint32_t>(page), 3) + " " +
                      Hex(static_cast<uint32_t>(buf)));
            PrintLn();
        }
        std::string k;
        WaitKey(k);
        if (k == KeyEsc) return;
        if (k == " ") s.mode ^= 1;
        if (k == "Z" || k == "z") armed = true;
        ++page;
        PrintLn();
    }
}

void DelayListing() {
    Cls();
    PrintLn("Vitf Status:");
    PrintLn("------------");
    for (;;) {
        Locate(4, 1);
        // With no module answering nothing changes until a key: the listing sleeps until it.
        const bool shown = T9b_PrintDelays() != 0;
        // While delays are shown the key is only polled, so the listing keeps refreshing in place.
        if (!(shown ? PollKey(0) : WaitKeyRaw()).empty()) return;
    }
}

void TestPoint() {
    Cls();
    int m = 0;
    // The test point is set on slot 0 whatever was selected, and the earlier selection is not
    // restored.
    VSelMod(m);
    // Written before the prompt, so it takes effect even when no value is entered.
    VWr8(kTpSelect, 14);
    uint32_t v = 0;
    if (PromptHexOr0("SelTP_VidBuf (hexa)", v, kHex32)) VWr32(kTestPoint, v);
}

// First writes a value with bit 0 clear, then the requested one. The two arguments differ by 2,
// the freeze bit, so a frozen picture stays frozen: key 7 sends 7 or 5, key 8 sends 15 or 13.
void Codec(const State& s, uint32_t frozen, uint32_t running) {
    if (s.freeze == 1) {
        VWr32(kCtrl, 2);
        VWr32(kCtrl, frozen);
    } else {
        VWr32(kCtrl, 0);
        VWr32(kCtrl, running);
    }
}

} // namespace

// Makes word k of block (x, y), where k is row x 16 + column. Mode 0 marks the block with its own
// coordinates: x in column 7 and y in column 8 of rows 1-14, and x in columns 0 and 14, y in
// columns 1 and 15 of the first and last rows. For x = 5, word 23 (row 1, column 7) is Both(261) =
// 0x41505.
uint32_t VidBuf_MbWord(int x, int y, int k, int mode) {
    const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y), uk = static_cast<uint32_t>(k);
    // Here the two halves differ: y above, x below.
    if (mode == 1 || mode == 2) return ((256 + uy) & kSample) << 10 | ((256 + ux) & kSample);
    // An unknown mode still fills, with zero words.
    if (mode != 0) return 0;
    const int row = k >> 4, col = k & 15;
    if (row >= 1 && row <= 14) {
        if (col == 7) return Both(256 + ux);
        if (col == 8) return Both(256 + uy);
    } else {
        if (k == 0 || k == 14 || k == 240 || k == 254) return Both(256 + ux);
        if (k == 1 || k == 15 || k == 241 || k == 255) return Both(256 + uy);
    }
    return Both(512 + uk);
}

void VidBuf_FillMb(int x0, int nx, int y0, int ny, int mode) {
    std::vector<int> bytes(kBlockBytes);
    for (int y = y0; y <= y0 + ny - 1; ++y) {
        Print(DecStrSp(y));
        for (int x = x0; x <= x0 + nx - 1; ++x) {
            // The position must go out before the block's data: x = 5, y = 3 gives 0x00050300.
            VWr32(kMbPos, static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8);
            // Word k takes bytes 4k to 4k + 3, so k = 255 ends at byte 1023 and the whole reused
            // buffer is overwritten for each block.
            for (int k = 0; k < kWords; ++k)
                UnpackBytes(VidBuf_MbWord(x, y, k, mode), bytes[4 * k], bytes[4 * k + 1], bytes[4 * k + 2],
                            bytes[4 * k + 3]);
            VWrBusBuf(kMbData, kWidth32, kBlockBytes, 0, bytes);
        }
        // Keys are looked at between rows, so a fill that is cut short still ends on a complete
        // row.
        if (!Inkey().empty()) return;
    }
}

void T9b_VidBufMenu() {
    State s;
    // Brings the register in line with the fresh State, whose vertFilter is 0.
    VWr32(kVertFilter, 0);
    for (;;) {
        Draw(s);
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        if (k == "0") {
            // The reset pulse comes 10 ms after bit 0 is cleared, and bit 0 is set again
            // afterwards. Key 6 gives the pulse alone.
            VWr32(kCtrl, 2);
            SleepMs(10);
            VWr32(kIdFifoReset, 3);
            VWr32(kIdFifoReset, 0);
            VWr32(kCtrl, 1);
        } else if (k == "1") {
            s.vertFilter ^= 1;
            VWr32(kVertFilter, static_cast<uint32_t>(s.vertFilter));
        } else if (k == "5") {
            ErrorFlags();
        } else if (k == "6") {
            VWr32(kIdFifoReset, 3);
            VWr32(kIdFifoReset, 0);
        } else if (k == "7") {
            Codec(s, 7, 5);
        } else if (k == "8") {
            Codec(s, 15, 13);
        } else if (k == "9") {
            // Nothing is written yet: the next fill or analysis sends the new value.
            s.intra ^= 1;
        } else if (k == "V") {
            VWr32(kCtrl, 0);
            s.freeze = 0;
        } else if (k == "Z") {
            VWr32(kCtrl, 2);
            s.freeze = 1;
        } else if (k == "A") {
            Analyser(s);
        } else if (k == "G") {
            SequenceFill(s);
        } else if (k == "H") {
            PartialFill(s);
        } else if (k == "F") {
            ManualFill(s);
        } else if (k == "W") {
            uint32_t addr = 0, data = 0;
            if (PromptHex("Write add (hexa)", addr, kHex32) &&
                PromptHex("Data for write (hexa)", data, kHex32))
                VWr32(static_cast<int>(addr), data);
        } else if (k == "T") {
            TestPoint();
        } else if (k == "D") {
            DelayListing();
        } else if (T9b_VideoSharedKey(k)) {
        } else if (k == "P") {
            Cls();
            const OutStd o = ReadOutStd();
            // Bit 2 is set in just the codes whose table rows are progressive, 4-7 and 12-15;
            // these pass 0, the others -1.
            T9b_IniGAll(1, gOutStd, (o.Code() & 4) != 0 ? 0 : -1, 0, 0);
        } else if (k == "R") {
            Cls();
            T9b_IniGAll(0, gOutStd, -1, 0, 0);
        } else if (const int slot = FKeySlot(k); slot >= 0) {
            // F9 gives -1 and does not reach this branch, so this screen selects single slots.
            int m = slot;
            VSelMod(m);
        } else if (k == "*") {
            int first = 0, mode = 0, count = 0;
            std::string key;
            T9b_VidMonitor("< >ResEr <Z>IniGX <X>SwPll <W>Wr32 <R>Res <M>Menu <ESC>Cont <A>Rpt_lst_Res", first,
                           mode, count, key);
        } else if (k == "E") {
            Cls();
            T9bGlk_RefPhaseEdit(10, 0);
        } else if (k == "Q" || k == KeyEsc) {
            return;
        }
    }
}

} // namespace k7q

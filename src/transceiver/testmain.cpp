#include "transceiver/testmain.h"

#include "hwaccess/dprcmd.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "transceiver/dmatest.h"
#include "transceiver/fpgareg.h"
#include "transceiver/fpll.h"
#include "transceiver/sdicrc.h"
#include "transceiver/sdiip.h"
#include "transceiver/tengbe.h"
#include "transceiver/xcvradjust.h"
#include "transceiver/xcvrctl.h"
#include "transceiver/xcvrfield.h"
#include "ui/keycodes.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <array>
#include <string>

namespace k7q {

using namespace testmain;

namespace {

constexpr int kPromptRow = 20;
constexpr int kOutputs = 20;
constexpr int kSdiStatus = 0x1020, kPatternReg = 0x1002, kOutRateMask = 0x1060, kTempReg = 0x1068;
constexpr int kFpllErrReg = 0x1240, kFerrReg = 0x1244;

// Output k (and input k) sits on channel table[k] + k + 1.
using ChannelTable = std::array<int, kOutputs>;

const char* const kMenuLines[] = {
    "W : Write byte                           R : Read byte",
    "1 : Fpga WR DW                           2 : Fpga RD DW",
    "7 : Adj PMA param                        Z : Test Reverse Serial Loopback",
    "X : Test RX_Rate selection               Y : Test Switch TXPLL",
    "A : Auto standard detection (ALL CH)     C : Check CRC",
    "3 : Read DW loop                         P : Std and Pattern selection",
    "I : Wr 32-bit axi <--> amm               J : Rd 32-bit axi <--> amm",
    "U : User Recalibration                   V : Recalibration status",
    "* : DMA debug test                       G : 10Gbe Menu",
    "T : Temperature Sensor                   8 : Spare",
    "S : 12G-SDI                              H : SDI2IP 10Gbe Menu",
    "4 : FPLL value                           5 : f_error value ",
    "6 : Fpll_cp                              9 : Test proxy",
    "E : ZVEX one tf                          D : ZVEX two tf",
};

void DrawMenu() {
    Cls();
    Color(7, 0);
    Locate(1, 29);
    Print("Test Main Menu");
    Locate(2, 29);
    Print("--------------");
    int row = 4;
    for (const char* line : kMenuLines) {
        Locate(row++, 1);
        Print(line);
    }
    Locate(25, 1);
    Print("Q, q or Esc to Quit");
}

// "T9B (Y/N)": the base board's own wiring of its first outputs, or channel k + 1 for each.
bool AskT9b() {
    const std::string a = LineInput("T9B (Y/N)");
    return a == "Y" || a == "y";
}

// ---- Register keys -----------------------------------------------------------------------

void WriteByteKey() {
    Locate(kPromptRow, 1);
    const uint32_t a = AskHex("Add (hexa):", kHex32);
    const uint32_t d = AskHex("Data (hexa):", 0xFF);
    Fpga_WrByte(static_cast<int>(a), static_cast<int>(d));
}

void ReadByteKey() {
    Locate(kPromptRow, 1);
    const uint32_t a = AskHex("Add (hexa):", kHex32);
    int v = 0;
    PrintLn("Read value (Hexa) :" +
            (Fpga_RdByte(static_cast<int>(a), v) ? HexZ(static_cast<uint32_t>(v), 2) : std::string("--")));
    AnyKeyCode();
}

void WriteDwKey() {
    Locate(kPromptRow, 1);
    const uint32_t a = AskHex("Add (hexa):", kHex32);
    const uint32_t d = AskHex("Data (hexa):", kHex32);
    Fpga_WrDW(static_cast<int>(a), d);
}

void ReadDwKey() {
    Locate(kPromptRow, 1);
    const uint32_t a = AskHex("Add (hexa):", kHex32);
    PrintLn("Read value (Hexa) :" + Fpga_RdHex(static_cast<int>(a), 8));
    AnyKeyCode();
}

// Key 3: the value again and again on one line until a key, which is taken. A read that does
// not come ends the loop: every later one would fail the same way at once.
void ReadDwLoopKey() {
    Locate(kPromptRow, 1);
    const int a = static_cast<int>(AskHex("Add (hexa):", kHex32));
    for (;;) {
        Locate(kPromptRow, 1);
        uint32_t v = 0;
        const bool read = Fpga_RdDW(a, v);
        PrintLn("Read value (Hexa) :" + HexZOr(read, v, 8));
        if (!Inkey().empty() || !read) return;
    }
}

// Keys 4 and 5: the register printed on and on from the cursor; the stopping key is taken and
// one more is waited for. A read that does not come stops the printing as a key would.
void WatchKey(int reg) {
    for (;;) {
        uint32_t v = 0;
        const bool read = VRd32(reg, v);
        Print(HexZOr(read, v, 8) + "  ");
        if (!read || !Inkey().empty()) break;
    }
    std::string k;
    WaitKey(k);
}

void TemperatureKey() {
    Locate(kPromptRow, 1);
    uint32_t raw = 0;
    if (Fpga_RdDW(kTempReg, raw)) {
        const auto code = static_cast<int64_t>(static_cast<int32_t>(raw));
        const auto t = static_cast<int32_t>(((code * 704) >> 10) - 273);
        PrintLn("Temp : " + DecStrSp(t));
    } else {
        PrintLn("Temp : --");
    }
    PressAnyKey();
}

// ---- Transceiver keys --------------------------------------------------------------------

void RxRateKey() {
    Locate(kPromptRow, 1);
    const int c = AskDec("IN selection (0=SGMII,1=SDI in1,2=SDI in2,3=SDI in3,...):", 0, kXcvrLastCh);
    const int f = AskDec("RX RATE selection (0=2970, 1=1485):", 0, 1);
    Gxb_SetRxRate(c, f);
}

void RxRateInKey() {
    Locate(kPromptRow, 1);
    const int c = AskDec("IN selection (3=SDTX0,4=SDTX1,...):", 0, kXcvrLastCh);
    const int f = AskDec("RX RATE selection (0=2970, 1=5940):", 0, 1);
    Gxb_SetRxRateIn(c, f);
}

void LoopbackKey() {
    Locate(kPromptRow, 1);
    const int c =
        AskDec("IN selection (0=SGMII,1=SDI in1,2=SDI in2,3=SDI in3 ... 20=SDI in20):", 0, kXcvrLastCh);
    const int m = AskDec("Mode (0=OFF, 1=pre-CDR, 2=post=CDR):", 0, 2);
    Gxb_SetLoopback(c, m);
}

void CalStatusKey() {
    Locate(kPromptRow, 1);
    const auto c = static_cast<int>(
        AskHex("GXB selection (0=SGMII,1=SDI in1/out1,2=SDI in2/out2,3=SDI in3/out3,...):", kXcvrLastCh));
    const auto m = static_cast<int>(
        AskHex("Recalibration Mode (0=ATX PLL, 1=FPLL, 2=CDR and receiver offset cancellation, 3 =VOD):", 3));
    Gxb_CalStatus(c, m);
}

void UserRecalKey() {
    // Module slot 0, which also becomes the selection of the keys that follow.
    int sx = 0;
    QZ27x_ReCal(sx, 18, 2);
}

void TxPllKey(ChannelTable& table) {
    Locate(kPromptRow, 1);
    const std::string t = LineInput("OUT selection (A=AUTO,1=SDI out1,2=SDI out2,3=SDI out3,...):");
    if (t == "A" || t == "a") {
        int n = kOutputs;
        if (AskT9b()) {
            n = 6;
            table = {19, 16, 14, 15, 10, 10};
        } else {
            table.fill(0);
        }
        // Bit k set: output k runs at 50 Hz. Only eight outputs have a bit in the byte; without
        // the byte no output's PLL is chosen.
        int s = 0;
        if (!Fpga_RdByte(kOutRateMask, s)) return;
        for (int k = 0; k < n; ++k) Gxb_SelTxPll(table[k] + k + 1, (s >> k & 1) ? 0 : 1);
        return;
    }
    // An output is a transceiver channel: one past the last is refused before the PLL is asked.
    int c = 0;
    if (!DecOf(t, c, 0, kXcvrLastCh)) return;
    const int s = AskDec("TXPLL selection (0=50Hz,1=59.94Hz):", 0, 1);
    Gxb_SelTxPll(c, s);
}

// The receive set-up of channel 20 for 12G-SDI: equaliser bandwidth, slew rate and
// termination, then the transmit emphasis and receive gains.
void Sdi12gKey() {
    Gxb_EqPreset(20);
    const int16_t tx[5] = {-19, 0, -5, 0, 31};
    const int16_t rx[3] = {0, 18, 2};
    Wr_EmphasisPreset(20, tx, rx);
}

// The mode byte of a locked input from its status: the first kind bit set wins.
int ModeOfStatus(int s) {
    struct Kind {
        int bit, mode;
    };
    static constexpr Kind kKinds[] = {{0x10, 0x80}, {0x08, 0xA0}, {0x80, 0x10}, {0x02, 0x40}};
    for (const Kind& k : kKinds)
        if (s & k.bit) return k.mode;
    return 0;
}

// Key A: each input's mode byte from its status, or, for an input without lock, the
// settings tried in turn until one locks.
void AutoDetectKey(ChannelTable& table) {
    Locate(kPromptRow, 1);
    int n = kOutputs;
    if (AskT9b()) {
        n = 4;
        table = {19, 16, 14, 15};
    } else {
        table.fill(0);
    }
    struct Try {
        int rate; // -1: the rate stays
        int mode;
    };
    static constexpr Try kTries[] = {{0, 0x80}, {-1, 0xA0}, {-1, 0x40}, {1, 0}};
    for (int k = 0; k < n; ++k) {
        // These two inputs have no receiver behind them.
        if (k == 10 || k == 11) continue;
        const int a = kSdiStatus + k;
        const int channel = table[k] + k + 1;
        // A status that does not come decides nothing: the detection stops, its failure shown.
        int s = 0;
        if (!Fpga_RdByte(a, s)) return;
        if (s & 0x20) {
            Fpga_WrByte(a, ModeOfStatus(s));
        } else {
            for (const Try& t : kTries) {
                if (t.rate >= 0) Gxb_SetRxRate(channel, t.rate);
                Fpga_WrByte(a, t.mode);
                SleepMs(1);
                if (!Fpga_RdByte(a, s)) return;
                if (s & 0x20) break;
            }
        }
        if (!Fpga_RdByte(a, s)) return;
        if (!(s & 0x20)) {
            Print(".");
            Gxb_SetRxRate(channel, 0);
            Fpga_WrByte(a, 0x40);
        }
    }
}

void CrcMonitorKey() {
    Cls();
    PrintLn("CRC monitoring:");
    PrintLn("---------------");
    int header = 1, clear = 1;
    for (;;) {
        Locate(1, 1);
        CursorOn(false);
        int row = 4, inputs = kOutputs;
        ChkSdiCrc(row, inputs, header, clear);
        const std::string k = UCaseKey(PollKey(20));
        if (k == " ") clear = 1;
        if (k == "Q" || k == KeyEsc) break;
    }
    Locate(1, 1);
    CursorOn(true);
}

void PatternKey() {
    Locate(kPromptRow, 1);
    // One byte: the pattern in the high nibble, the standard in the low one.
    const uint32_t standard = AskHex(
        "Standard (0=525i59,1=625i50,8=1080i59,9=1080i50,6=1080p59,7=1080p50,a=720p59,b=720p50):", 0xF);
    const int pattern = AskDec("Pattern (0=CB100% 1=CB75% 2=PATHO 4=BLACK 8=GREY100% 9=GREY75%):", 0, 15);
    Fpga_WrByte(kPatternReg, static_cast<int>(static_cast<uint32_t>(pattern) * 16 + standard));
}

} // namespace

namespace testmain {

uint32_t AskHex(const std::string& prompt, uint32_t max) {
    for (;;) {
        const std::string line = LineInput(prompt);
        const double v = ValAmp("&H" + line);
        if (TypedFits(line, v, 0, max)) return static_cast<uint32_t>(v);
    }
}

bool DecOf(const std::string& text, int& value, int lo, int hi) {
    const double v = Val(text);
    if (!TypedFits(text, v, lo, hi)) return false;
    value = CIntRound(v);
    return true;
}

int AskDec(const std::string& prompt, int lo, int hi) {
    for (;;) {
        const std::string line = LineInput(prompt);
        const double v = Val(line);
        if (TypedFits(line, v, lo, hi)) return CIntRound(v);
    }
}

int SelectedSx() {
    if (gCurMod >= 0 && gCurMod <= 7) return gCurMod << 8;
    int sx = 0, ok = 0;
    QZ27x_ChkSelx(sx, ok);
    return sx;
}

} // namespace testmain

void TestMainMenu() {
    ChannelTable table{};
    for (;;) {
        DrawMenu();
        const int k = WaitKeyCodeUp();
        switch (k) {
        case 'Q':
        case 27:
            return;
        case 'W':
            WriteByteKey();
            break;
        case 'R':
            ReadByteKey();
            break;
        case '1':
            WriteDwKey();
            break;
        case '2':
            ReadDwKey();
            break;
        case '3':
            ReadDwLoopKey();
            break;
        case '7':
            Adj_PmaParam(1, 20);
            break;
        case 'Z':
            LoopbackKey();
            break;
        case 'X':
            RxRateKey();
            break;
        case 'Y':
            TxPllKey(table);
            break;
        case 'A':
            AutoDetectKey(table);
            break;
        case 'C':
            CrcMonitorKey();
            break;
        case 'P':
            PatternKey();
            break;
        case 'I':
            BurstWriteKey();
            break;
        case 'J':
            RxRateInKey();
            break;
        case 'U':
            UserRecalKey();
            break;
        case 'V':
            CalStatusKey();
            break;
        case '*':
            HpsDmaKey();
            break;
        case 'G':
            Tst10GbeMenu1();
            break;
        case 'T':
            TemperatureKey();
            break;
        case '8':
            Fpll_Value();
            break;
        case 'S':
            Sdi12gKey();
            break;
        case 'H':
            Test10GbeMenu();
            break;
        case '4':
            WatchKey(kFpllErrReg);
            break;
        case '5':
            WatchKey(kFerrReg);
            break;
        case '6':
            Adj_FpllCp();
            break;
        case '9':
            ProxyDmaKey();
            break;
        case 'E':
            NetDmaKey(false);
            break;
        case 'D':
            NetDmaKey(true);
            break;
        default:
            break;
        }
    }
}

} // namespace k7q

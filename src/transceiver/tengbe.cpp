/*
 * Runs a console menu that brings up, tunes and watches two 10GbE SFP links through registers of
 * the FPGA and its transceivers. Tst10GbeMenu1 draws the legend, waits for a key, acts on it and
 * draws again. Keys outside its own switch go to TenGbe_SharedKey, where a TenGbeMenuKeys supplies
 * what differs between menus. The handlers reach a link through glch_sfp1 and glch_sfp2, which key
 * H rewrites together with gSFP_pos, so its choice steers the keys pressed after it. Transceiver
 * registers touched directly here are accessed inside ReCfgBracket, while the engines are written
 * at their own base addresses.
 */
#include "hwaccess/failrule.h"
#include "transceiver/tengbe.h"

#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "module/dfepll.h"
#include "module/eyeplot.h"
#include "module/eyescan.h"
#include "platform/console.h"
#include "platform/gfx.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "transceiver/dmatest.h"
#include "transceiver/fpgareg.h"
#include "transceiver/fpll.h"
#include "transceiver/udpstream.h"
#include "transceiver/xcvradjust.h"
#include "transceiver/xcvrctl.h"
#include "transceiver/xcvrfield.h"
#include "ui/keycodes.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace k7q {

namespace {

constexpr int kKeyEsc = 27;
// Low three bytes of the address that key H gives to serial number 0; each further serial number
// adds 8.
constexpr uint32_t kHpsMacBase = 0x01BD30;
// Goes to the same register that key R fills with a reduction of 0 to 100 percent, so key H
// replaces an earlier choice made with R.
constexpr int kHpsBandwidth = 14;
// The eye scan stays on this channel whatever glch_sfp1 and glch_sfp2 hold.
constexpr int kEyeLch = 20;
constexpr int kEyeLimit = 0x8000;

// Text only: a new key needs its case in a switch as well. The 12 rows fill screen rows 4 to 15,
// and results print from row 17 down, so a longer legend would be overprinted.
const std::vector<const char*> kLegend = TenGbe_Legend(
    {
        "S : Set Static IP address SFP1          T : Set Static IP address SFP2",
        "D : Streaming from SFP1                 B : Streaming from SFP2",
    },
    {
        "M : Enable all multicast stream         N : Disable all multicast stream",
        "P : Enable specific multicast stream    F : DFE",
        "E : Speed (10Gbe/12Gbe)",
    });

// The two SFP ports: engine, stream number, number in the texts.
constexpr int kAdaptDotsRow = 20;

struct Sfp {
    int base, stream, number;
    // Looked up at each call, not stored, because key H can move a port to another channel while
    // the program runs.
    int Channel() const { return number == 1 ? glch_sfp1 : glch_sfp2; }
};
constexpr Sfp kSfp1{kSfp1Engine, kSfp1Stream, 1}, kSfp2{kSfp2Engine, kSfp2Stream, 2};

// Receive-side adaptation modes by key: 9 (DFE adaptation off), 1 (DFE continuous), 2 (all
// manual), in write order.
struct ModeStep {
    int reg;
    // The bits a step sets; each value in v lies within this mask.
    uint32_t mask;
    uint32_t v[3];
};
// Keys 9 and 2 differ only in 0x48C (0 against 0x0E) and 0x534 (3 against 0). Rows with three
// equal values are still written, so a mode does not depend on what was set before it.
constexpr ModeStep kModeSteps[] = {
    {0x48C, 0x0E, {0, 0x0E, 0x0E}}, {0x520, 0x1F, {0, 0x1F, 0}},    {0x52C, 0x80, {0, 0, 0}},
    {0x56C, 0x15, {5, 0, 5}},       {0x578, 0x01, {1, 0, 1}},       {0x580, 0x01, {1, 1, 1}},
    {0x598, 0x01, {1, 1, 1}},       {0x59C, 0x01, {1, 1, 1}},       {0x58C, 0xE0, {0xE0, 0, 0xE0}},
    {0x534, 0x03, {3, 0, 0}},       {0x490, 0x20, {0x20, 0, 0x20}}, {0x524, 0x10, {0x10, 0x10, 0x10}},
    {0x400, 0x40, {0x40, 0x40, 0x40}},
};

// SFP1 comes first, then SFP2. A return inside the body ends only that port's turn; the other port
// is still served.
template <class F> void OnEachSfp(F body) {
    for (const Sfp& s : {kSfp1, kSfp2}) body(s);
}

// Rate, PLL and analog settings of an SFP link, then the equaliser preset.
void SfpPreset(int channel) {
    Gxb_SetRxRate(channel, 0);
    Gxb_SelTxPll(channel, 0);
    // Five transmit emphasis values, then three receive gains, in the order Wr_EmphasisPreset
    // takes them.
    constexpr int16_t kTx[5] = {-8, 0, 0, 0, 31};
    constexpr int16_t kRx[3] = {5, 11, 2};
    Wr_EmphasisPreset(channel, kTx, kRx);
    Gxb_EqPreset(channel);
}

// Redraws the counters in place below the two heading lines, without waiting for a key. Space
// clears the counters and goes on; any other key ends the monitor. With gCurMod negative there is
// no module to test for failure, so only a key ends it.
void CounterMonitor(int lines) {
    Cls();
    PrintLn("10Gbe monitoring:");
    PrintLn("-----------------");
    for (;;) {
        const int key = GetKeyCode();
        Udp_CounterRows(3, lines);
        PrintLn();
        // A module that stopped answering has been named, and its counters show as not
        // read: the monitor ends, rather than draw them again as fast as the processor goes.
        if (gCurMod >= 0 && FailedInAction(FailDev::Slot, gCurMod)) return;
        if (key == ' ') {
            Udp_ClearCounters();
        } else if (key != -1) {
            return;
        }
    }
}

// Shows two equaliser results per port. Writing 27 to the low six bits of 0x530 selects what 0x5DC
// returns, so that write must come before the reads.
void ConvergedAcVga() {
    Locate(17, 1);
    PrintLn("                              SFP1    SFP2");
    Locate(18, 1);
    Print("Converged AC CTLE value : ");
    Locate(19, 1);
    Print("Converged VGA value     : ");
    OnEachSfp([](const Sfp& s) {
        const int col = s.number == 1 ? 31 : 39;
        // The bracket is opened with twice the channel number: channel 20 gives 40.
        ReCfgBracket(2 * s.Channel(), [&] {
            ReCfg_Modify32(0x530, 0x3F, 27);
            uint32_t r1 = 0, r2 = 0;
            // The VGA value comes from a second read, tried only if the first succeeded; a failed
            // first read therefore shows both values as "--".
            const bool acOk = Fpga_RdDW(0x5DC, r1), vgaOk = acOk && Fpga_RdDW(0x5DC, r2);
            const int ac = static_cast<int>(r1 & 0x0F);
            const int vga = static_cast<int>(r2 >> 4 & 0x07);
            Locate(18, col);
            // Codes 0 to 13 show as twice the code, 14 as 27 and 15 as 31. A reading of 0x5D holds
            // AC code 13, shown as 26, and VGA value 5 in bits 4 to 6.
            Print(acOk ? DecStrSp(ac <= 13 ? 2 * ac : ac == 14 ? 27 : 31) : std::string(" --"));
            Locate(19, col);
            Print(vgaOk ? DecStrSp(vga) : std::string(" --"));
        });
    });
    PrintLn();
    AnyKeyCode();
}

void EqRegisters() {
    Locate(17, 1);
    PrintLn("                           SFP1    SFP2");
    const char* const labels[] = {"one_stage_enable(hexa) : ", "EQ_BW_SEL reg   (hexa) : ",
                                  "Slew rate reg   (hexa) : ", "Termination reg (hexa) : "};
    for (int i = 0; i < 4; ++i) {
        Locate(18 + i, 1);
        Print(labels[i]);
    }
    OnEachSfp([](const Sfp& s) {
        const int col = s.number == 1 ? 29 : 37;
        ReCfgBracket(2 * s.Channel(), [&] {
            // Same order as the labels above: the index picks both the register and its screen
            // row.
            const int regs[] = {0x46C, 0x47C, 0x430, 0x470};
            for (int i = 0; i < 4; ++i) {
                Locate(18 + i, col);
                Print(Fpga_RdHex(regs[i], 2));
            }
        });
    });
    PrintLn();
    AnyKeyCode();
}

// mode 0: key 9, 1: key 1, 2: key 2. Keys 9 and 1 watch the adaptation end, a dot a read.
void AdaptMode(int mode, const char* menu) {
    // Each SFP's progress dots on a row of their own, below the legend and above the
    // message line, whatever key drew last.
    OnEachSfp([&](const Sfp& s) {
        ReCfgBracket(2 * s.Channel(), [&] {
            for (const ModeStep& m : kModeSteps) ReCfg_Modify32(m.reg, m.mask, m.v[mode]);
        });
        // Key 2 leaves everything manual, so there is no adaptation to wait for. This leaves only
        // the current port's turn, and SFP2 still gets its settings.
        if (mode == 2) return;
        Locate(kAdaptDotsRow + s.number - 1, 1);
        Gxb_WaitAdapt(std::string(menu) + " adaptation", true);
    });
    Locate(kAdaptDotsRow + 2, 1);
    AnyKeyCode();
}

// Reads the taps one at a time: each is first selected through the test registers, then read from
// 0x5D8 as a sign bit with the magnitude below it. The sign bit's place depends on the tap.
void ConvergedDfe() {
    Locate(17, 1);
    PrintLn("            TAP1  TAP2  TAP3  TAP4  TAP5  TAP6  TAP7  TAP8  TAP9  TAP10  TAP11");
    Locate(18, 1);
    Print("DFE SFP1 :");
    Locate(19, 1);
    Print("DFE SFP2 :");
    OnEachSfp([](const Sfp& s) {
        const int row = 17 + s.number;
        ReCfgBracket(2 * s.Channel(), [&] {
            for (int tap = 1; tap <= 11; ++tap) {
                // Sign bit for taps 8 to 11; the branch for taps 1 to 7 replaces it.
                uint32_t sign = 0x40;
                if (tap <= 7) {
                    ReCfg_Modify32(0x5C4, 0x1E, 0x14);
                    ReCfg_Modify32(0x4C0, 0x0F, static_cast<uint32_t>(tap));
                    sign = tap <= 3 ? 0x80 : tap <= 5 ? 0x40 : 0x20;
                } else {
                    ReCfg_Modify32(0x5C4, 0x1E, 0x16);
                    // Taps 8 to 11 are selected by the numbers 37 to 40.
                    ReCfg_Modify32(0x530, 0x3F, static_cast<uint32_t>(tap + 29));
                }
                uint32_t v = 0;
                const bool ok = Fpga_RdDW(0x5D8, v);
                // The sign is a single bit, so sign - 1 masks all the bits below it. Tap 2 reading
                // 0x8A has sign 0x80 set and magnitude 0x0A, and shows as -10.
                const int mag = static_cast<int>(v & (sign - 1));
                // Taps 1 to 9 stand 6 columns apart, from 13 to 61. The headings TAP10 and TAP11
                // are a character longer, so those values stand at 68 and 75.
                Locate(row, tap <= 9 ? 6 * tap + 7 : 7 * tap - 2);
                Print(ok ? DecStrSp((v & sign) ? -mag : mag) : std::string(" --"));
            }
        });
    });
    PrintLn();
    AnyKeyCode();
}

// Resets the engine, presets its transceiver, and only then asks for the node and writes the
// address. The engine is set running last, so it does not start with the old address.
void StaticAddress(const Sfp& s) {
    Udp_EngineReset(s.base, s.stream);
    SfpPreset(s.Channel());
    Locate(18, 1);
    // The node is the two low bytes of the engine's address.
    const int node = testmain::AskDec("Node number:", 0, 0xFFFF);
    Udp_EngineAddr(s.base, node);
    constexpr int kLinkSeconds = 5;
    Udp_LinkWait(s.number, kLinkSeconds);
    // Written whatever came of the link wait, whose outcome is not looked at here.
    Fpga_WrDW(s.base + kUdpCtl, kUdpCtlRun);
}

// Prepares the stream, points it at the node typed in and checks it; the start is offered only
// when the check reports Ready.
void StreamFrom(const Sfp& s) {
    Udp_StreamBegin(s.base, s.stream);
    Locate(18, 1);
    const int node = testmain::AskDec("Destination Node number", 0, 0xFFFF);
    Udp_StreamTarget(s.base, s.stream, EngineIp(node));
    const UdpStreamState state = Udp_StreamCheck(s.base, s.stream, 19, "ARP");
    if (state == UdpStreamState::Ready) {
        // Any answer but y or Y, an empty line included, leaves the stream prepared but not
        // started.
        const std::string yes = LineInput("Start Streaming (Y/N)");
        if (yes == "y" || yes == "Y") {
            Udp_StreamStart(s.base, s.stream);
            PrintLn("Start Streaming!");
        } else {
            PrintLn("Streaming ready (ARP cache OK) but not started!");
        }
    }
    Udp_PrintStreamFailure(state, "");
    WaitKeyCode();
}

void EyeScan(EyeMap& eye) {
    constexpr uint32_t kFg = 0xFFC8C8C8;
    GfxOpen(GfxMode::Rgb, 640, 400);
    Gfx().Clear(0);
    // A selected module 0 to 7 gives its number times 256, so module 3 gives 0x300; otherwise
    // SelectedSx has one chosen.
    int sx = testmain::SelectedSx();
    constexpr int kX = 200, kY = 210;
    // A scan that lost its module draws nothing: its message has been shown.
    if (QZ27x_EyeScan(sx, kEyeLch, 0, kEyeLimit, eye)) {
        QZ27x_DrawEye(kX, kY, eye, 0, 0);
        // The plot draws colour numbers; at 24 bits they would be near black, so show each
        // as the program's palette colour.
        const Canvas palette;
        for (int y = kY; y <= kY + 127; ++y)
            for (int x = kX; x <= kX + 129; ++x) {
                const int64_t c = Gfx().Point(x, y);
                // Colour 0 is background and stays, as does a value outside the palette. Each
                // point is visited once, so a colour already converted is not taken for a number
                // again.
                if (c > 0 && c < palette.PaletteSize())
                    Gfx().PSet(x, y, palette.Palette(static_cast<int>(c)));
            }
        GfxTellDrawn("Eye of lch " + DecStr(kEyeLch));
    }
    // The window shows the picture alone; off-screen the terminal shows the prompt that
    // PressAnyKey prints.
    if (GfxInWindow()) Gfx().PutText(25, 1, "Press any key to continue", kFg, 0);
    // Reached after a failed scan too, so the graphics screen is closed on either path.
    PressAnyKey();
    GfxClose();
}

void HpsMacAndSwitch() {
    Locate(18, 1);
    // The serial number moves the address's last three bytes: one that would carry past them
    // into the maker's part of the address is refused, and nothing is written.
    const std::string typed = LineInput("Module SN (decimal)");
    const double sn = Val(typed);
    // The limit applies to 8 x SN, not to SN: 0xFFFFFF - 0x01BD30 is 16663247, so 2082905 is the
    // largest whole serial number accepted. Negative numbers are refused as well.
    if (!TypedFits(typed, 8.0 * sn, 0, 0xFFFFFF - kHpsMacBase)) return;
    // Zero keeps position 0; any other answer counts as 1.
    gSFP_pos = testmain::AskDec("gSFP_pos", INT_MIN, INT_MAX) == 0 ? 0 : 1;
    Fpga_WrDW(kSfp1Engine + kUdpHpsMacHigh, EngineMacHigh());
    // 8 x SN to the nearest integer, so a fractional serial number moves the address as
    // typed; unsigned, as with OUI byte 2 at 0x80 or more the word does not fit a signed one.
    const auto add = static_cast<uint32_t>(static_cast<int64_t>(std::llround(8.0 * sn)));
    // Serial number 100 adds 800 (0x320), which makes the low three bytes 0x01C050.
    Fpga_WrDW(kSfp1Engine + kUdpHpsMacLow, EngineMacLow(kHpsMacBase + add));
    // The switch setting and both channel numbers change together, as later keys find the links by
    // glch_sfp1 and glch_sfp2. The new channels get no preset here; keys S, T and L apply it.
    if (gSFP_pos == 0) {
        Fpga_WrDW(kSfpSwitchReg, 16);
        glch_sfp1 = 20;
        glch_sfp2 = 18;
    } else {
        Fpga_WrDW(kSfpSwitchReg, 48);
        glch_sfp1 = 17;
        glch_sfp2 = 19;
    }
    Fpga_WrDW(kSfp1Engine + kUdpBandwidth, kHpsBandwidth);
    Fpga_WrDW(kSfp2Engine + kUdpBandwidth, kHpsBandwidth);
}

// Clears the whole screen and runs again after each key, so a handler with something to show must
// pause before it returns.
void DrawMenu() {
    Cls();
    Locate(1, 29);
    PrintLn("Tst 10Gbe Menu1");
    Locate(2, 29);
    PrintLn("---------------");
    for (size_t i = 0; i < kLegend.size(); ++i) {
        Locate(4 + static_cast<int>(i), 1);
        PrintLn(kLegend[i]);
    }
    Locate(25, 1);
    Print("Q, q or Esc to Quit");
}

// The rows under a prompt, where a key's results print over the menu (its quit line at the
// bottom): cleared first, so that a result shorter than the text under it ("--" for a clock
// not read) leaves none of that text beside it.
void ClearUnderPrompt() {
    const int row = CsrLin();
    for (int r = row; r <= kConRows; ++r) ClearRow(r);
    Locate(row, 1);
}

} // namespace

std::vector<const char*> TenGbe_Legend(std::initializer_list<const char*> before,
                                       std::initializer_list<const char*> after) {
    // Constant data, so this function can be called while globals such as kLegend are still being
    // initialised.
    static constexpr const char* kShared[] = {
        "4 : Read converged AC and VGA values    3 : Read converged DFE values",
        "5 : Set EQ_BW_SEL, SlewRate and Term    6 : Read EQ_BW_SEL, SlewRate and Term",
        "9 : CTLE=Manual,DFE=Disable adapt       1 : CTLE=Manual,DFE=Continuous adapt",
        "2 : CTLE=Manual,DFE=Manual              C : Debug ODI",
        "G : Check 10Gbe Error counters          7 : Adj PMA param",
        "8 : Adj DFE TAP                         L : Streaming Loop SFP1<->SFP2",
        "H : HPS MAC add + ena SFP1 SW           R : Reduce Streaming BW",
    };
    // The rows hold pointers, not copies of the text: strings passed in must live as long as the
    // result, as literals do.
    std::vector<const char*> rows(before);
    rows.insert(rows.end(), std::begin(kShared), std::end(kShared));
    rows.insert(rows.end(), after);
    return rows;
}

void TenGbe_GroupHash(int base, std::array<uint8_t, 4> group, const char* heading) {
    std::array<uint8_t, 4> rows{};
    std::array<uint32_t, 4> masks{};
    McastHash(group, rows, masks);
    if (heading)
        PrintLn(std::string(heading) + " hash table " + DecStr(group[0]) + "." + DecStr(group[1]) + "." +
                DecStr(group[2]) + "." + DecStr(group[3]));
    for (int k = 0; k < 4; ++k) {
        // Selects the table row before its mask is written. The rows start at 128, so hash row 5
        // is selected as 133.
        Fpga_WrDW(base + kUdpHashSel, 128u + rows[k]);
        Fpga_WrDW(base + kUdpHashRow, masks[k]);
        // Without a heading the table is written and nothing is printed.
        if (!heading) continue;
        Print(DecStr(rows[k]));
        PrintZone();
        PrintLn(HexZ(masks[k], 8));
    }
}

// True means the key belongs to this set, not that its action succeeded: key H returns true even
// when it refuses the serial number.
bool TenGbe_SharedKey(int key, const TenGbeMenuKeys& menu) {
    switch (key) {
    case '?':
        PrintLn("gSFP_pos" + DecStrSp(gSFP_pos));
        PrintLn("glch_sfp1 =" + DecStrSp(glch_sfp1));
        PrintLn("glch_sfp2 =" + DecStrSp(glch_sfp2));
        // Nothing waits for a key here, so the pause keeps the three lines readable until the menu
        // is redrawn.
        SleepMs(2000);
        return true;
    case 'G':
    case 'g':
        CounterMonitor(menu.counterLines);
        return true;
    case '4':
        ConvergedAcVga();
        return true;
    case '5':
        Locate(20, 1);
        OnEachSfp([](const Sfp& s) { Gxb_EqPreset(s.Channel()); });
        return true;
    case '6':
        EqRegisters();
        return true;
    case '7':
        Adj_PmaParam(17, 20);
        return true;
    case '8':
        Adj_DfeTap(18, 20);
        return true;
    case '9':
        AdaptMode(0, menu.name);
        return true;
    case '1':
        AdaptMode(1, menu.name);
        return true;
    case '2':
        AdaptMode(2, menu.name);
        return true;
    case '3':
        ConvergedDfe();
        return true;
    case 'T':
    case 't':
        StaticAddress(kSfp2);
        return true;
    case 'S':
    case 's':
        StaticAddress(kSfp1);
        return true;
    case 'C':
    case 'c':
        EyeScan(menu.eye);
        return true;
    case 'L':
    case 'l':
        // The callback looks up the channel when it is called, so it follows key H. The
        // destinations go in as SFP2's stream first, then SFP1's; both are plain 32-bit numbers,
        // so the compiler would not notice a swap.
        Udp_StreamLoopWith([](int sfp) { SfpPreset(sfp == 1 ? glch_sfp1 : glch_sfp2); }, menu.loopDest2,
                           menu.loopDest1);
        WaitKeyCode();
        return true;
    case 'H':
    case 'h':
        HpsMacAndSwitch();
        return true;
    case 'R':
    case 'r': {
        Locate(18, 1);
        const auto pct =
            static_cast<uint32_t>(testmain::AskDec("BW reduction percentage for SFP1 & SFP2", 0, 100));
        Fpga_WrDW(kSfp1Engine + kUdpBandwidth, pct);
        Fpga_WrDW(kSfp2Engine + kUdpBandwidth, pct);
        return true;
    }
    case 'M':
    case 'm':
        // Opens the rows that TenGbe_GroupHash addresses from 128 up. Key N clears the same rows,
        // and with them the groups set by key P.
        Udp_FillHashRows(128, 1, 0xFFFFFFFF);
        return true;
    case 'N':
    case 'n':
        Udp_FillHashRows(128, 1, 0);
        return true;
    default:
        return false;
    }
}

void Tst10GbeMenu1() {
    // Declared before the key set because that holds a reference to it; both last until the menu
    // is left.
    EyeMap eye;
    const TenGbeMenuKeys shared{"Tst10GbeMenu1", 6, EngineIp(1), EngineIp(2), eye};
    for (;;) {
        DrawMenu();
        const int key = WaitKeyCode();
        switch (key) {
        case 'Q':
        case 'q':
        case kKeyEsc:
            return;
        case 'E':
        case 'e': {
            Locate(20, 1);
            // AskDec repeats the prompt until the answer fits, so only 0 or 1 gets past this line.
            const int speed = testmain::AskDec("Speed (0=10312.5Mbps, 1=12890.625Mbps):", 0, 1);
            ClearUnderPrompt();
            Set_10GbeSpeed(speed);
            break;
        }
        case 'F':
        case 'f': {
            Locate(20, 1);
            const int channel = testmain::AskDec("IN selection (0=SGMII,1=SFP1,2=SFP2,...):", 0, kXcvrLastCh);
            const int taps = testmain::AskDec("Number of TAP (0, 3, 7 or 11):", 0, 11);
            ClearUnderPrompt();
            // The taps of an adaptation that did not end are no result: its message said so.
            if (Gxb_Adapt(channel, taps)) Gxb_PrintDfe(channel);
            // Waits after a failed adaptation too, so that its message is not wiped by the redraw.
            AnyKeyCode();
            break;
        }
        case 'B':
        case 'b':
            StreamFrom(kSfp2);
            break;
        case 'D':
        case 'd':
            StreamFrom(kSfp1);
            break;
        // This key and '!' work although the legend does not list them.
        case '@':
            PrintLn("HPS HASH enable all");
            Udp_FillHashRows(0x8000, 256, 0xFFFFFFFF);
            PressAnyKey();
            break;
        case '!':
            PrintLn("HPS HASH disable all");
            Udp_FillHashRows(0x8000, 256, 0);
            PressAnyKey();
            break;
        case 'P':
        case 'p':
            TenGbe_GroupHash(kSfp2Engine, {239, 0, 4, 2}, nullptr);
            TenGbe_GroupHash(kSfp1Engine, {239, 0, 5, 2}, nullptr);
            PrintLn("Hash init done " + DecStrSp(gCurMod));
            PressAnyKey();
            break;
        default:
            // The result is not needed: a key unknown here as well simply leads to a redraw.
            TenGbe_SharedKey(key, shared);
            break;
        }
    }
}

} // namespace k7q

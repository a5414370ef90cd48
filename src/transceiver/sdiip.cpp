#include "transceiver/sdiip.h"

#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "module/eyeplot.h"
#include "module/eyescan.h"
#include "module/udpcore.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/gfx.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "transceiver/fpgareg.h"
#include "transceiver/udpstream.h"
#include "transceiver/xcvradjust.h"
#include "transceiver/xcvrctl.h"
#include "transceiver/xcvrfield.h"
#include "ui/keycodes.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace k7q {

namespace {

constexpr int kEsc = 27;

// ---- The two UDP/IP engines --------------------------------------------------------

struct Engine {
    const char* name; // "SFP1" or "SFP2"
    int base;
    int stream; // the stream number of the single-port keys and the loop
    int node;   // node number in the loop
    int arpRow; // where the loop shows its ARP wait
};
constexpr Engine kSfp1{"SFP1", 0x1300, 4, 1, 22};
constexpr Engine kSfp2{"SFP2", 0x1340, 3, 2, 20};

constexpr int kBwReduce = 0x38;
constexpr int kSfpSwitch = 0x100C;
constexpr uint32_t kCtlMonClear = 0x480;
constexpr uint32_t kIpNet = 0xC0A80000, kIpMask = 0xFFFFFF00, kIpGateway = 0xC0A80001;
constexpr uint32_t kLoopGroupNet = 0xEFFF0000; // 239.255.0.n
constexpr uint32_t kHpsMacBase = 0x01BD30;
constexpr uint32_t kEngineMacBase = 0x02C000;

uint32_t OuiHigh() {
    return gMacOui >> 8 & 0xFFFF;
}
// OUI byte 2 in bits 31-24 plus the 24-bit value; a value past 24 bits carries into byte 2.
uint32_t OuiLow(uint32_t value) {
    return ((gMacOui & 0xFF) << 24) + value;
}

int EntryNum(const std::string& prompt) {
    return CIntRound(Val(LineInput(prompt)));
}

// MAC, own address, mask and gateway of a node, then the engine told its addresses are in.
void EngineAddresses(const Engine& e, int node) {
    Fpga_WrDW(e.base + kUdpMacHigh, OuiHigh());
    Fpga_WrDW(e.base + kUdpMacLow, OuiLow(kEngineMacBase + static_cast<uint32_t>(node)));
    Fpga_WrDW(e.base + kUdpOwnIp, kIpNet + static_cast<uint32_t>(node));
    Fpga_WrDW(e.base + kUdpMask, kIpMask);
    Fpga_WrDW(e.base + kUdpGateway, kIpGateway);
    Fpga_WrDW(e.base + kUdpCtl, kUdpCtlLoaded);
}

void PrintLinkWait(const Engine& e, int seconds) {
    PrintLn("Wait" + DecStrSp(seconds) + " seconds so that " + e.name +
            " physical link,... has time to establish !");
}

enum class StreamState { Ready, LinkDown, ArpFailed, Unknown };

// Repeats the ARP request until the status shows it answered. A link lost on the way is no
// answer: the caller reports it as a link error and starts nothing.
StreamState ArpWait(const Engine& e, int row, const std::string& text) {
    for (int i = 1;; ++i) {
        Locate(row, 1);
        PrintLn(text + DecStrSp(i) + " request unanswered!");
        if (i == kUdpArpTries) return StreamState::ArpFailed;
        Fpga_WrDW(e.base + kUdpStream, static_cast<uint32_t>(e.stream));
        const uint32_t s = Fpga_RdDW(e.base + kUdpStaCtl);
        if ((s & (kUdpStaArp | kUdpStaLink)) == (kUdpStaArp | kUdpStaLink)) continue;
        return (s & kUdpStaLink) ? StreamState::Ready : StreamState::LinkDown;
    }
}

// Each test of the status word reads it afresh.
StreamState StreamStatus(const Engine& e, int row, const std::string& arpText) {
    const uint32_t both = kUdpStaArp | kUdpStaLink;
    if ((Fpga_RdDW(e.base + kUdpStaCtl) & both) == kUdpStaLink) return StreamState::Ready;
    if (!(Fpga_RdDW(e.base + kUdpStaCtl) & kUdpStaLink)) return StreamState::LinkDown;
    if ((Fpga_RdDW(e.base + kUdpStaCtl) & both) == both) return ArpWait(e, row, arpText);
    return StreamState::Unknown;
}

void StreamSetUp(const Engine& e, uint32_t dest) {
    Fpga_WrByte(e.base + kUdpStaCtl, 2 * e.stream);
    Fpga_WrDW(e.base + kUdpCtl, kUdpCtlStream);
    Fpga_WrDW(e.base + kUdpPorts, kUdpPortsWord);
    Fpga_WrDW(e.base + kUdpDest, dest);
    Fpga_WrDW(e.base + kUdpStream, static_cast<uint32_t>(e.stream));
}

// ---- Transceiver settings of the SFP channels ----------------------------------------

int& SfpChannel(const Engine& e) {
    return e.base == kSfp1.base ? glch_sfp1 : glch_sfp2;
}

// Receive side of a channel requested, the body, released.
void RxFrame(int ch, auto&& body) {
    ReCfgTarget(2 * ch);
    ReCfgReq();
    body();
    ReCfgRel();
}

void EqPreset(int ch) {
    RxFrame(ch, [] {
        ReCfg_Modify32(0x47C, 0x30, 0x10);
        ReCfg_Modify32(0x430, 0x07, 5);
        ReCfg_Modify32(0x470, 0xE0, 0x40);
    });
}

// The settings an SFP link starts with: the full rate, the first PLL, fixed emphasis and gains.
void SfpPreset(int ch) {
    Gxb_SetRxRate(ch, 0);
    Gxb_SelTxPll(ch, 0);
    constexpr std::array<int16_t, 5> kTx{-8, 0, 0, 0, 31};
    for (int f = 0; f < 5; ++f) Wr_Emphasis(2 * ch + 1, f, kTx[f]);
    constexpr std::array<int16_t, 3> kRx{5, 11, 2};
    for (int f = 0; f < 3; ++f) Wr_Emphasis(2 * ch, 5 + f, kRx[f]);
    EqPreset(ch);
}

struct ModeStep {
    int reg;
    uint32_t mask;
    std::array<uint32_t, 3> v; // keys 9, 1, 2
};
constexpr std::array<ModeStep, 13> kAdaptModes{{
    {0x48C, 0x0E, {0, 0x0E, 0x0E}},
    {0x520, 0x1F, {0, 0x1F, 0}},
    {0x52C, 0x80, {0, 0, 0}},
    {0x56C, 0x15, {5, 0, 5}},
    {0x578, 0x01, {1, 0, 1}},
    {0x580, 0x01, {1, 1, 1}},
    {0x598, 0x01, {1, 1, 1}},
    {0x59C, 0x01, {1, 1, 1}},
    {0x58C, 0xE0, {0xE0, 0, 0xE0}},
    {0x534, 0x03, {3, 0, 0}},
    {0x490, 0x20, {0x20, 0, 0x20}},
    {0x524, 0x10, {0x10, 0x10, 0x10}},
    {0x400, 0x40, {0x40, 0x40, 0x40}},
}};

// Reads of 0x400 waiting for the adaptation to end; Esc gives up sooner.
void AdaptWait() {
    uint32_t v = 0;
    for (int n = 1; n <= kGxbAdaptReads; ++n) {
        v = Fpga_RdDW(0x400);
        Print(".");
        if (!gDprStatus.Ok() || !(v & 0x40)) return;
        if (KeyWaiting() && PeekKey() == KeyEsc) {
            Inkey();
            break;
        }
    }
    ErrMsg("TimeOut 10Gbe adaptation - Rd @0x400=0x" + Hex(v));
}

void AdaptMode(int column) {
    for (int ch : {glch_sfp1, glch_sfp2}) {
        RxFrame(ch, [&] {
            for (const ModeStep& s : kAdaptModes) ReCfg_Modify32(s.reg, s.mask, s.v[column]);
        });
        if (column != 2) AdaptWait();
    }
    AnyKeyCode();
}

// The AC code of the test bus as a gain: two steps per code, the last two codes coarser.
int AcGain(uint32_t code) {
    return code <= 13 ? static_cast<int>(2 * code) : code == 14 ? 27 : 31;
}

void ConvergedAcVga() {
    Locate(17, 1);
    Print("                              SFP1    SFP2");
    Locate(18, 1);
    Print("Converged AC CTLE value : ");
    Locate(19, 1);
    Print("Converged VGA value     : ");
    int col = 31;
    for (int ch : {glch_sfp1, glch_sfp2}) {
        RxFrame(ch, [&] {
            ReCfg_Modify32(0x530, 0x3F, 27);
            const int ac = AcGain(Fpga_RdDW(0x5DC) & 0x0F);
            const int vga = static_cast<int>(Fpga_RdDW(0x5DC) >> 4 & 7);
            Locate(18, col);
            Print(DecStrSp(ac));
            Locate(19, col);
            Print(DecStrSp(vga));
        });
        col += 8;
    }
    PrintLn();
    AnyKeyCode();
}

void EqRegisters() {
    Locate(17, 1);
    Print("                           SFP1    SFP2");
    constexpr std::array<const char*, 4> kLabel{"one_stage_enable(hexa) : ", "EQ_BW_SEL reg   (hexa) : ",
                                                "Slew rate reg   (hexa) : ", "Termination reg (hexa) : "};
    constexpr std::array<int, 4> kReg{0x46C, 0x47C, 0x430, 0x470};
    for (int r = 0; r < 4; ++r) {
        Locate(18 + r, 1);
        Print(kLabel[r]);
    }
    int col = 29;
    for (int ch : {glch_sfp1, glch_sfp2}) {
        RxFrame(ch, [&] {
            for (int r = 0; r < 4; ++r) {
                const uint32_t v = Fpga_RdDW(kReg[r]);
                Locate(18 + r, col);
                Print(HexZ(v & 0xFF, 2));
            }
        });
        col += 8;
    }
    PrintLn();
    AnyKeyCode();
}

int SignMag(uint32_t v, uint32_t magMask, uint32_t sign) {
    const int mag = static_cast<int>(v & magMask);
    return (v & sign) ? -mag : mag;
}

void ConvergedDfe() {
    Locate(17, 1);
    Print("            TAP1  TAP2  TAP3  TAP4  TAP5  TAP6  TAP7  TAP8  TAP9  TAP10  TAP11");
    Locate(18, 1);
    Print("DFE SFP1 :");
    Locate(19, 1);
    Print("DFE SFP2 :");
    int row = 18;
    for (int ch : {glch_sfp1, glch_sfp2}) {
        RxFrame(ch, [&] {
            for (int tap = 1; tap <= 11; ++tap) {
                int v = 0;
                if (tap <= 7) {
                    ReCfg_Modify32(0x5C4, 0x1E, 0x14);
                    ReCfg_Modify32(0x4C0, 0x0F, static_cast<uint32_t>(tap));
                    const uint32_t r = Fpga_RdDW(0x5D8);
                    v = tap <= 3   ? SignMag(r, 0x7F, 0x80)
                        : tap <= 5 ? SignMag(r, 0x3F, 0x40)
                                   : SignMag(r, 0x1F, 0x20);
                } else {
                    ReCfg_Modify32(0x5C4, 0x1E, 0x16);
                    ReCfg_Modify32(0x530, 0x3F, static_cast<uint32_t>(tap + 29));
                    v = SignMag(Fpga_RdDW(0x5D8), 0x3F, 0x40);
                }
                Locate(row, tap <= 9 ? 6 * tap + 7 : 7 * tap - 2);
                Print(DecStrSp(v));
            }
        });
        ++row;
    }
    PrintLn();
    AnyKeyCode();
}

// ---- The 10GbE keys ---------------------------------------------------------------

void StaticAddress(const Engine& e) {
    Fpga_WrByte(e.base + kUdpStaCtl, 2 * e.stream);
    Fpga_WrDW(e.base + kUdpCtl, kUdpCtlLoad);
    SfpPreset(SfpChannel(e));
    Locate(18, 1);
    const int node = EntryNum("Node number:");
    EngineAddresses(e, node);
    PrintLinkWait(e, 5);
    SleepMsFixed(5000);
    Fpga_WrDW(e.base + kUdpCtl, kUdpCtlRun);
}

// Both engines set up, SFP2 streaming to group 239.255.0.1 and SFP1 to 239.255.0.2.
void StreamingLoop() {
    for (const Engine* e : {&kSfp2, &kSfp1}) {
        Fpga_WrByte(e->base + kUdpStaCtl, 2 * e->stream);
        Fpga_WrDW(e->base + kUdpCtl, kUdpCtlLoad);
        SfpPreset(SfpChannel(*e));
        EngineAddresses(*e, e->node);
        if (e == &kSfp2) Locate(18, 1); // SFP1's line follows on the next row
        PrintLinkWait(*e, 1);
        SleepMsFixed(1000);
        Fpga_WrDW(e->base + kUdpCtl, kUdpCtlRun);
    }
    bool ready2 = false;
    for (const Engine* e : {&kSfp2, &kSfp1}) {
        const std::string name = e->name;
        StreamSetUp(*e, kLoopGroupNet + static_cast<uint32_t>(e == &kSfp2 ? 1 : 2));
        switch (StreamStatus(*e, e->arpRow, name + " ARP")) {
        case StreamState::Ready:
            if (e == &kSfp2) {
                PrintLn("SFP2 Streaming ready (ARP cache OK) but not started!");
                ready2 = true;
            } else {
                Fpga_WrByte(e->base + kUdpStaCtl, 2 * e->stream + 1);
                PrintLn("Start Streaming on SFP1!");
            }
            break;
        case StreamState::LinkDown:
            PrintLn(name + " Linkstatus error!");
            break;
        case StreamState::ArpFailed:
            PrintLn(name + " ARP request error!");
            break;
        case StreamState::Unknown:
            break;
        }
    }
    if (ready2) {
        Fpga_WrByte(kSfp2.base + kUdpStaCtl, 2 * kSfp2.stream + 1);
        PrintLn("Start Streaming on SFP2!");
    }
    WaitKeyCode();
}

// Five receive counters of both engines until a key other than Space; Space clears them.
void CounterMonitor() {
    Cls();
    PrintLn("10Gbe monitoring:");
    PrintLn("-----------------");
    constexpr std::array<const char*, 5> kLabel{
        "10Gbe Rx CRC Error   : ", "10Gbe Rx overflow    : ", "10Gbe Rx pkt error   : ",
        "10Gbe Rx pkt OK      : ", "10Gbe Rx Pause Frame : "};
    for (;;) {
        const std::string key = Inkey();
        Locate(3, 1);
        PrintLn("                         SFP1       SFP2");
        for (int i = 0; i < 5; ++i) {
            const int off = kUdpPorts + 4 * i;
            const uint32_t a = Fpga_RdDW(kSfp1.base + off);
            const uint32_t b = Fpga_RdDW(kSfp2.base + off);
            PrintLn(std::string(kLabel[i]) + HexZ(a, 8) + "   " + HexZ(b, 8));
        }
        if (key == " ") {
            Fpga_WrDW(kSfp1.base + kUdpCtl, kCtlMonClear);
            Fpga_WrDW(kSfp2.base + kUdpCtl, kCtlMonClear);
            continue;
        }
        if (!key.empty()) return;
    }
}

void HpsMacAndSwitch() {
    Locate(18, 1);
    const double sn = Val(LineInput("Module SN (decimal)"));
    gSFP_pos = EntryNum("gSFP_pos") == 0 ? 0 : 1;
    // Unsigned 32 bits: OUI byte 2 at or above 0x80 would overflow a signed word.
    const auto add = static_cast<uint32_t>(static_cast<int64_t>(std::llround(8.0 * sn)));
    Fpga_WrDW(kSfp1.base + 0x2C, OuiHigh());
    Fpga_WrDW(kSfp1.base + 0x28, OuiLow(kHpsMacBase + add));
    Fpga_WrDW(kSfpSwitch, gSFP_pos ? 48 : 16);
    glch_sfp1 = gSFP_pos ? 17 : 20;
    glch_sfp2 = gSFP_pos ? 19 : 18;
    Fpga_WrDW(kSfp1.base + kBwReduce, 14);
    Fpga_WrDW(kSfp2.base + kBwReduce, 14);
}

void AllMulticast(uint32_t mask) {
    for (uint32_t row = 0; row < kUdpHashRows; ++row)
        for (const Engine* e : {&kSfp1, &kSfp2}) {
            Fpga_WrDW(e->base + kUdpHashSel, 128 + row);
            Fpga_WrDW(e->base + kUdpHashRow, mask);
        }
}

void GroupHash(const Engine& e, std::array<uint8_t, 4> group) {
    std::array<uint8_t, 4> rows{};
    std::array<uint32_t, 4> masks{};
    McastHash(group, rows, masks);
    PrintLn(std::string(e.name) + " hash table " + DecStr(group[0]) + "." + DecStr(group[1]) + "." +
            DecStr(group[2]) + "." + DecStr(group[3]));
    for (int k = 0; k < 4; ++k) {
        Fpga_WrDW(e.base + kUdpHashSel, 128u + rows[k]);
        Fpga_WrDW(e.base + kUdpHashRow, masks[k]);
        Print(DecStr(rows[k]));
        PrintZone();
        PrintLn(HexZ(masks[k], 8));
    }
}

// The selected module for the eye tools: its slot, or the first active one when all are.
int EyeSx() {
    if (gCurMod >= 0 && gCurMod <= 7) return gCurMod << 8;
    int sx = 0, ok = 0;
    QZ27x_ChkSelx(sx, ok);
    return sx;
}

EyeMap gEye;

void EyeScanKey() {
    constexpr int kX = 200, kY = 210, kLch = 20, kLimit = 0x8000;
    constexpr uint32_t kFg = 0xFFC8C8C8;
    GfxOpen(GfxMode::Rgb, 640, 400);
    Canvas& g = Gfx();
    g.Clear(0);
    int sx = EyeSx();
    QZ27x_EyeScan(sx, kLch, 0, kLimit, gEye);
    QZ27x_DrawEye(kX, kY, gEye, 0, 0);
    // The eye is drawn in colour numbers; at 24 bits they would be near black, so they are
    // shown in the colours those numbers have in the program's palette.
    const Canvas palette;
    for (int y = kY; y <= kY + 127; ++y)
        for (int x = kX; x <= kX + 129; ++x) {
            const int64_t v = g.Point(x, y);
            if (v >= 0 && v < palette.PaletteSize()) g.PSet(x, y, palette.Palette(static_cast<int>(v)));
        }
    g.PutText(25, 1, "Press any key to continue", kFg, 0);
    PressAnyKey();
    GfxClose();
}

// ---- SMPTE 2022 channels ------------------------------------------------------------

constexpr int kTxCh = 0x1400, kRxCh = 0x1420, kChStep = 0x40;
constexpr int kRxCtl = 0x00, kRxGroup = 0x08, kRxMode = 0x10, kRxPhase = 0x14;
constexpr int kTestPoint = 0x143C, kTestPointSel = 0x1004;
constexpr uint32_t kRxOff = 15, kRxOn = 18, kModeOff = 2, kModeOn = 0x20005, kModeNextPage = 0x24005;
constexpr uint32_t kTxOff = 0, kTxSfp1 = 0x10, kTxSfp2 = 0x20;
constexpr int kPhaseStep = 1920;

struct SmpteStream {
    const Engine* engine;
    uint32_t ports;
    uint32_t dest;
};
constexpr std::array<SmpteStream, 6> kStreams{{
    {&kSfp2, 0xC222C111, 0xE100000A}, // 225.0.0.10
    {&kSfp1, 0xC222C111, 0xE100000D}, // 225.0.0.13
    {&kSfp2, 0xC444C333, 0xE100000B}, // 225.0.0.11
    {&kSfp1, 0xC444C333, 0xE100000E}, // 225.0.0.14
    {&kSfp2, 0xC666C555, 0xE100000C}, // 225.0.0.12
    {&kSfp1, 0xC666C555, 0xE100000F}, // 225.0.0.15
}};

// Receive channel i takes the group transmit stream i sends.
void RxAll(int off, uint32_t value) {
    for (int i = 0; i < 4; ++i) Fpga_WrDW(kRxCh + kChStep * i + off, value);
}

void TxAll(uint32_t value) {
    for (int k = 0; k < 6; ++k) Fpga_WrDW(kTxCh + kChStep * k, value);
}

void EnableReceiving() {
    RxAll(kRxCtl, kRxOff);
    RxAll(kRxMode, kModeOff);
    for (int i = 0; i < 4; ++i) Fpga_WrDW(kRxCh + kChStep * i + kRxGroup, kStreams[i].dest);
    SleepMs(400);
    RxAll(kRxPhase, 0);
    RxAll(kRxCtl, kRxOn);
    RxAll(kRxMode, kModeOn);
}

void DisableReceiving() {
    RxAll(kRxCtl, kRxOff);
    RxAll(kRxMode, kModeOff);
}

void EnableStreaming() {
    for (size_t k = 0; k < kStreams.size(); ++k) {
        const SmpteStream& s = kStreams[k];
        Fpga_WrDW(s.engine->base + kUdpPorts, s.ports);
        Fpga_WrDW(s.engine->base + kUdpDest, s.dest);
        Fpga_WrDW(s.engine->base + kUdpStream, static_cast<uint32_t>(k));
    }
    TxAll(kTxOff);
    SleepMs(500);
    for (size_t k = 0; k < kStreams.size(); ++k)
        Fpga_WrDW(kTxCh + kChStep * static_cast<int>(k), kStreams[k].engine == &kSfp2 ? kTxSfp2 : kTxSfp1);
}

void PacketBufferScreen() {
    Cls();
    int phase = 0;
    for (;;) {
        for (int i = 0; i < 4; ++i) {
            const int reg = kRxCh + kChStep * i + kRxCtl;
            Locate(2 + 5 * i, 20);
            Print(" -== Channel " + DecStr(i) + " Status ==-");
            Locate(4 + 5 * i, 1);
            Print(" Wr Pkt          Frame cnt       Wr Buff         Rd Buff");
            Locate(5 + 5 * i, 1);
            std::string line = " " + HexZ(Fpga_RdDW(reg) & 0xFFFF, 4);
            line += std::string(12, ' ') + HexZ(Fpga_RdDW(reg) >> 16 & 0xFF, 2);
            line += std::string(14, ' ') + Hex(Fpga_RdDW(reg) >> 16 & 7);
            line += std::string(15, ' ') + Hex(Fpga_RdDW(reg) >> 24 & 0xF);
            Print(line);
        }
        Locate(24, 1);
        Print(" <+> : Increment Read Page       <Up/Down> : Adjust output phase");
        std::string key;
        WaitKey(key);
        key = UCase(key);
        if (key == "+") {
            RxAll(kRxMode, kModeNextPage);
            SleepMs(100);
        } else if (key == KeyUp || key == KeyDown) {
            phase += key == KeyUp ? kPhaseStep : -kPhaseStep;
            RxAll(kRxPhase, static_cast<uint32_t>(phase));
            SleepMs(100);
        } else if (key == "Q") {
            return;
        }
    }
}

void TestPoint() {
    Fpga_WrDW(kTestPointSel, 12);
    Locate(18, 1);
    Fpga_WrDW(kTestPoint, static_cast<uint32_t>(EntryNum("Test point:")));
}

// ---- Menu screens -------------------------------------------------------------------

void DrawMenu(const std::vector<const char*>& legend) {
    Cls();
    Locate(1, 29);
    Print("Test 10Gbe Menu");
    Locate(2, 29);
    Print("---------------");
    for (size_t i = 0; i < legend.size(); ++i) {
        Locate(4 + static_cast<int>(i), 1);
        Print(legend[i]);
    }
    Locate(25, 1);
    Print("Q, q or Esc to Quit");
}

const std::vector<const char*> kLegend{
    "S : Set Static IP address SFP1          T : Set Static IP address SFP2",
    "E : Enable Receiving SMPTE2022          X : Disable Receiving SMPTE2022",
    "F : Enable Streaming SMPTE2022          Z : Disable Streaming SMPTE2022",
    "4 : Read converged AC and VGA values    3 : Read converged DFE values",
    "5 : Set EQ_BW_SEL, SlewRate and Term    6 : Read EQ_BW_SEL, SlewRate and Term",
    "9 : CTLE=Manual,DFE=Disable adapt       1 : CTLE=Manual,DFE=Continuous adapt",
    "2 : CTLE=Manual,DFE=Manual              C : Debug ODI",
    "G : Check 10Gbe Error counters          7 : Adj PMA param",
    "8 : Adj DFE TAP                         L : Streaming Loop SFP1<->SFP2",
    "H : HPS MAC add + ena SFP1 SW           R : Reduce Streaming BW",
    "A : Status of packet buffer             * : Test points",
    "M : Enable all multicast stream         N : Disable all multicast stream",
    "P : Enable specific multicast stream",
};

// ---- The older form's tools -----------------------------------------------------------

constexpr int kOldSfp1 = 11, kOldSfp2 = 12;

struct OldModeStep {
    int reg;
    uint32_t mask;
    std::array<uint32_t, 5> v; // keys 8, 9, 0, 1, 2
};
constexpr std::array<OldModeStep, 11> kOldModes{{
    {0x48C, 0x0E, {2, 0, 0x0E, 0x0E, 0x0E}},
    {0x520, 0x1F, {0x1C, 0, 0x1F, 0x1F, 0}},
    {0x52C, 0x80, {0x80, 0, 0, 0, 0}},
    {0x56C, 0x15, {0x15, 5, 0, 0, 5}},
    {0x578, 0x01, {0, 1, 0, 0, 1}},
    {0x580, 0x01, {0, 1, 1, 0, 1}},
    {0x598, 0x01, {0, 1, 1, 0, 1}},
    {0x59C, 0x01, {0, 1, 0, 0, 1}},
    {0x58C, 0xE0, {0xE0, 0xE0, 0, 0xE0, 0xE0}},
    {0x490, 0x20, {0x20, 0x20, 0, 0, 0x20}},
    {0x524, 0x10, {0x10, 0x10, 0x10, 0x10, 0x10}},
}};

void OldAdaptMode(int column) {
    for (int ch : {kOldSfp1, kOldSfp2})
        RxFrame(ch, [&] {
            for (const OldModeStep& s : kOldModes) ReCfg_Modify32(s.reg, s.mask, s.v[column]);
            // The triggered modes start on these two edges.
            for (uint32_t bit : {0x40u, 0x20u}) {
                ReCfg_Modify32(0x524, bit, 0);
                ReCfg_Modify32(0x524, bit, bit);
            }
        });
    AnyKeyCode();
}

constexpr const char* kOdiFile = "odi.txt";
constexpr uint32_t kOdiFullCount = 4095; // above it a row is not worth its phase counts

// One receiver's eye, row by row, into odi.txt: each row's count at phase 0 and, where that
// count is small enough, the counts of all 63 phases.
void OdiSweep() {
    Locate(18, 1);
    if (!WriteLinesAtomic(kOdiFile, {})) {
        ErrMsg("Test10GbeMenu - Cannot write file: " + std::string(kOdiFile));
        return;
    }
    const int ch = EntryNum("IN selection (0=SGMII,1=SDI in1,2=SDI in2,3=SDI in3,...):");
    const int rate = EntryNum("Data Rate (0: <2Gbps, 1: 2Gbps..5Gbps, 2: 5Gbps..10Gbps, 3: >10Gbps):");
    if (!XcvrChannelOk("Test10GbeMenu", ch)) return;
    const uint64_t startUs = NowUs();
    const uint64_t cmdsAtStart = gDprCmdSent;
    std::vector<std::string> lines;
    for (int p = 1; p <= 128; ++p) {
        ReCfgTarget(2 * ch);
        ReCfgReq();
        ReCfg_Modify32(0x50C, 0x03, 2);
        ReCfg_Modify32(0x510, 0xFB, (rate & 2) ? 0x8A : 0x0A);
        ReCfg_Modify32(0x514, 0x80, (rate & 1) ? 0x80 : 0);
        ReCfg_Modify32(0x5A0, 0xE7, 0xC3);
        const uint32_t c = Gxb_OdiCount(p, 0);
        PrintLn(DecStrSp(p) + DecStrSp(static_cast<int>(c)));
        std::string line = HexZ(static_cast<uint32_t>(p), 2) + "  " + HexZ(c, 8);
        if (c <= kOdiFullCount)
            for (int v = -kEyeMaxPhase; v <= kEyeMaxPhase; ++v)
                line += " " + HexZ(std::min<uint32_t>(Gxb_OdiCount(p, v), 0xFFFF), 4);
        lines.push_back(line);
        ReCfg_Modify32(0x5A0, 0xFF, 0x22);
        ReCfg_Modify32(0x50C, 0x03, 0);
        ReCfgRel();
    }
    if (!WriteLinesAtomic(kOdiFile, lines))
        ErrMsg("Test10GbeMenu - Cannot write file: " + std::string(kOdiFile));
    const auto seconds = static_cast<int>(std::llround(static_cast<double>(NowUs() - startUs) / 1e6));
    PrintLn("Nb Cmd Sent : " + DecStrSp(static_cast<int>(gDprCmdSent - cmdsAtStart)) + " in " +
            DecStrSp(seconds) + "s");
    AnyKeyCode();
}

} // namespace

void Test10GbeMenu() {
    for (;;) {
        DrawMenu(kLegend);
        const int key = WaitKeyCode();
        switch (key) {
        case 'Q':
        case 'q':
        case kEsc:
            return;
        case '?':
            PrintLn("gSFP_pos" + DecStrSp(gSFP_pos));
            PrintLn("glch_sfp1 =" + DecStrSp(glch_sfp1));
            PrintLn("glch_sfp2 =" + DecStrSp(glch_sfp2));
            SleepMs(2000);
            break;
        case 'G':
        case 'g':
            CounterMonitor();
            break;
        case '4':
            ConvergedAcVga();
            break;
        case '5':
            Locate(20, 1);
            EqPreset(glch_sfp1);
            EqPreset(glch_sfp2);
            break;
        case '6':
            EqRegisters();
            break;
        case '7':
            Adj_PmaParam(17, 20);
            break;
        case '8':
            Adj_DfeTap(18, 20);
            break;
        case '9':
            AdaptMode(0);
            break;
        case '1':
            AdaptMode(1);
            break;
        case '2':
            AdaptMode(2);
            break;
        case '3':
            ConvergedDfe();
            break;
        case 'T':
        case 't':
            StaticAddress(kSfp2);
            break;
        case 'S':
        case 's':
            StaticAddress(kSfp1);
            break;
        case 'E':
        case 'e':
            EnableReceiving();
            break;
        case 'X':
        case 'x':
            DisableReceiving();
            break;
        case 'F':
        case 'f':
            EnableStreaming();
            break;
        case 'Z':
        case 'z':
            TxAll(kTxOff);
            SleepMs(500);
            break;
        case 'A':
        case 'a':
            PacketBufferScreen();
            break;
        case '*':
            TestPoint();
            break;
        case 'C':
        case 'c':
            EyeScanKey();
            break;
        case 'L':
        case 'l':
            StreamingLoop();
            break;
        case 'H':
        case 'h':
            HpsMacAndSwitch();
            break;
        case 'R':
        case 'r': {
            Locate(18, 1);
            const auto pct = static_cast<uint32_t>(EntryNum("BW reduction percentage for SFP1 & SFP2"));
            Fpga_WrDW(kSfp1.base + kBwReduce, pct);
            Fpga_WrDW(kSfp2.base + kBwReduce, pct);
            break;
        }
        case 'M':
        case 'm':
            AllMulticast(0xFFFFFFFF);
            break;
        case 'N':
        case 'n':
            AllMulticast(0);
            break;
        case 'P':
        case 'p':
            GroupHash(kSfp2, {239, 0, 4, 1});
            GroupHash(kSfp1, {239, 0, 5, 1});
            PressAnyKey();
            break;
        default:
            break;
        }
    }
}

void Test10GbeMenuOld() {
    const std::vector<const char*> legend{
        "9 : CTLE=Manual,DFE=Disable adapt       0 : CTLE=Manual,DFE=Continuous adapt",
        "8 : CTLE=Triggered,DFE=Disable adapt    1 : CTLE=Triggered,DFE=Continuous adapt",
        "2 : CTLE=Manual,DFE=Manual              C : Debug ODI",
    };
    for (;;) {
        DrawMenu(legend);
        const int key = WaitKeyCode();
        switch (key) {
        case 'Q':
        case 'q':
        case kEsc:
            return;
        case '8':
            OldAdaptMode(0);
            break;
        case '9':
            OldAdaptMode(1);
            break;
        case '0':
            OldAdaptMode(2);
            break;
        case '1':
            OldAdaptMode(3);
            break;
        case '2':
            OldAdaptMode(4);
            break;
        case 'C':
        case 'c':
            OdiSweep();
            break;
        default:
            break;
        }
    }
}

} // namespace k7q

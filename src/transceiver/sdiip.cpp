/*
 * Runs two keyboard menus for the links: the first drives the SMPTE 2022 transmit and receive
 * channels, the older one sets receiver adaptation modes and sweeps an eye into a file. Both loop
 * on MenuKey, which redraws the screen and returns a key, until Q or Esc. The first menu hands the
 * keys it does not treat to TenGbe_SharedKey. kStreams ties the two directions together, since
 * EnableStreaming sends to its groups and EnableReceiving takes the first four. The adaptation and
 * sweep routines wrap their register writes in a request and release, because the window reaches
 * the target last written.
 */
#include "transceiver/sdiip.h"

#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "module/eyescan.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "transceiver/dmatest.h"
#include "transceiver/fpgareg.h"
#include "transceiver/tengbe.h"
#include "transceiver/udpstream.h"
#include "transceiver/xcvrctl.h"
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

constexpr uint32_t kLoopGroupNet = 0xEFFF0000; // 239.255.0.n

// This menu's own eye array, apart from the 10GbE menu's.
EyeMap gEye;

// ---- SMPTE 2022 channels ------------------------------------------------------------

constexpr int kTxCh = 0x1400, kRxCh = 0x1420, kChStep = 0x40;
// Offsets inside a receive channel's block. The blocks lie 0x40 apart and interleave with the
// transmit registers from 0x1400, so channel 1 has its mode register at 0x1460 + 0x10 = 0x1470.
constexpr int kRxCtl = 0x00, kRxGroup = 0x08, kRxMode = 0x10, kRxPhase = 0x14;
constexpr int kTestPoint = 0x143C, kTestPointSel = 0x1004;
// The next-page value is the running mode with bit 14 added, so stepping a page leaves the other
// mode bits as they were.
constexpr uint32_t kRxOff = 15, kRxOn = 18, kModeOff = 2, kModeOn = 0x20005, kModeNextPage = 0x24005;
constexpr uint32_t kTxOff = 0, kTxSfp1 = 0x10, kTxSfp2 = 0x20;
constexpr int kPhaseStep = 1920;

// One transmit stream: the UDP engine it leaves by, its two 16-bit port numbers packed in one
// word, and its multicast group with the first address byte on top.
struct SmpteStream {
    int engine;
    uint32_t ports;
    uint32_t dest;
};
// The index is both the stream number and the transmit channel. Even entries use the SFP2 engine
// and odd ones SFP1; each pair shares its ports and differs in the group.
constexpr std::array<SmpteStream, 6> kStreams{{
    {kSfp2Engine, 0xC222C111, 0xE100000A}, // 225.0.0.10
    {kSfp1Engine, 0xC222C111, 0xE100000D}, // 225.0.0.13
    {kSfp2Engine, 0xC444C333, 0xE100000B}, // 225.0.0.11
    {kSfp1Engine, 0xC444C333, 0xE100000E}, // 225.0.0.14
    {kSfp2Engine, 0xC666C555, 0xE100000C}, // 225.0.0.12
    {kSfp1Engine, 0xC666C555, 0xE100000F}, // 225.0.0.15
}};

// Receive channel i takes the group transmit stream i sends.
void RxAll(int off, uint32_t value) {
    for (int i = 0; i < 4; ++i) Fpga_WrDW(kRxCh + kChStep * i + off, value);
}

// The count of 6 must match the size of kStreams.
void TxAll(uint32_t value) {
    for (int k = 0; k < 6; ++k) Fpga_WrDW(kTxCh + kChStep * k, value);
}

void EnableReceiving() {
    // The channels are switched off before their groups change, and control and mode are turned on
    // last, after the pause and the phase reset.
    RxAll(kRxCtl, kRxOff);
    RxAll(kRxMode, kModeOff);
    for (int i = 0; i < 4; ++i) Fpga_WrDW(kRxCh + kChStep * i + kRxGroup, kStreams[i].dest);
    SleepMsFixed(400);
    RxAll(kRxPhase, 0);
    RxAll(kRxCtl, kRxOn);
    RxAll(kRxMode, kModeOn);
}

void DisableReceiving() {
    RxAll(kRxCtl, kRxOff);
    RxAll(kRxMode, kModeOff);
}

void EnableStreaming() {
    // Each engine gets three streams through the same three registers, so ports and destination
    // are written first and the stream number last; keep that order.
    for (size_t k = 0; k < kStreams.size(); ++k) {
        const SmpteStream& s = kStreams[k];
        Fpga_WrDW(s.engine + kUdpPorts, s.ports);
        Fpga_WrDW(s.engine + kUdpDest, s.dest);
        Fpga_WrDW(s.engine + kUdpStream, static_cast<uint32_t>(k));
    }
    // All transmit channels are off for half a second before any is started. The start value must
    // name the same link as the engine set up above, hence the choice by engine.
    TxAll(kTxOff);
    SleepMsFixed(500);
    for (size_t k = 0; k < kStreams.size(); ++k)
        Fpga_WrDW(kTxCh + kChStep * static_cast<int>(k), kStreams[k].engine == kSfp2Engine ? kTxSfp2 : kTxSfp1);
}

void PacketBufferScreen() {
    Cls();
    // The phase starts from 0 on each entry without reading the registers, so the first Up writes
    // 1920 whatever was set before.
    int phase = 0;
    for (;;) {
        for (int i = 0; i < 4; ++i) {
            // This is the address of the control register: writes set the channel's control, reads
            // return its status.
            const int reg = kRxCh + kChStep * i + kRxCtl;
            Locate(2 + 5 * i, 20);
            Print(" -== Channel " + DecStr(i) + " Status ==-");
            Locate(4 + 5 * i, 1);
            Print(" Wr Pkt          Frame cnt       Wr Buff         Rd Buff");
            Locate(5 + 5 * i, 1);
            // Each field is a read of its own; one that did not come shows as not read.
            auto field = [&](int shift, uint32_t mask, int digits) {
                uint32_t v = 0;
                if (!Fpga_RdDW(reg, v)) return std::string(digits, '-');
                return digits == 1 ? Hex(v >> shift & mask) : HexZ(v >> shift & mask, digits);
            };
            // The write buffer is the low three bits of the frame count. A status of 0x031D00A0
            // shows packet 00A0, frame 1D, write buffer 5 and read buffer 3. As the fields are
            // separate reads, a running channel can show values from different moments.
            std::string line = " " + field(0, 0xFFFF, 4);
            line += std::string(12, ' ') + field(16, 0xFF, 2);
            line += std::string(14, ' ') + field(16, 7, 1);
            line += std::string(15, ' ') + field(24, 0xF, 1);
            Print(line);
        }
        Locate(24, 1);
        Print(" <+> : Increment Read Page       <Up/Down> : Adjust output phase");
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        if (key == "+") {
            RxAll(kRxMode, kModeNextPage);
            SleepMsFixed(100);
        } else if (key == KeyUp || key == KeyDown) {
            phase += key == KeyUp ? kPhaseStep : -kPhaseStep;
            // The phase is not clamped and goes out in two's complement: one Down from 0 writes
            // 0xFFFFF880 to all four channels.
            RxAll(kRxPhase, static_cast<uint32_t>(phase));
            SleepMsFixed(100);
        } else if (key == "Q") {
            // Only Q leaves this screen; Esc, like other keys without a role, just refreshes it.
            return;
        }
    }
}

void TestPoint() {
    Fpga_WrDW(kTestPointSel, 12);
    Locate(18, 1);
    // The full int range is accepted and its bits are written unchanged, so -1 becomes 0xFFFFFFFF.
    Fpga_WrDW(kTestPoint, static_cast<uint32_t>(testmain::AskDec("Test point:", INT_MIN, INT_MAX)));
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

// Draws the menu and waits for its key; false for the keys that leave it.
bool MenuKey(const std::vector<const char*>& legend, int& key) {
    // Redrawn before each wait, since the actions print over the menu.
    DrawMenu(legend);
    key = WaitKeyCode();
    return key != 'Q' && key != 'q' && key != kEsc;
}

// S, T, M and N are listed here but have no case in Test10GbeMenu; they reach TenGbe_SharedKey
// through its default branch.
const std::vector<const char*> kLegend = TenGbe_Legend(
    {
        "S : Set Static IP address SFP1          T : Set Static IP address SFP2",
        "E : Enable Receiving SMPTE2022          X : Disable Receiving SMPTE2022",
        "F : Enable Streaming SMPTE2022          Z : Disable Streaming SMPTE2022",
    },
    {
        "A : Status of packet buffer             * : Test points",
        "M : Enable all multicast stream         N : Disable all multicast stream",
        "P : Enable specific multicast stream",
    });

// ---- The older form's tools -----------------------------------------------------------

constexpr int kOldSfp1 = 11, kOldSfp2 = 12;

// One masked register write with a value for each adaptation mode; v is indexed by the column
// passed to OldAdaptMode.
struct OldModeStep {
    int reg;
    uint32_t mask;
    std::array<uint32_t, 5> v; // keys 8, 9, 0, 1, 2
};
// Applied from top to bottom. Key 9 uses column 1, so 0x56C under mask 0x15 gets 5: bits 0 and 2
// set, bit 4 cleared.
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

// Applies one column of kOldModes to the receive side of both links, targets 22 and 24, each in
// its own bracket.
void OldAdaptMode(int column) {
    for (int ch : {kOldSfp1, kOldSfp2})
        ReCfgBracket(2 * ch, [&] {
            for (const OldModeStep& s : kOldModes) ReCfg_Modify32(s.reg, s.mask, s.v[column]);
            // The triggered modes start on these two edges.
            for (uint32_t bit : {0x40u, 0x20u}) {
                // Clearing first guarantees a rising edge even if an earlier run left the bit at
                // 1.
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
    // Emptying the file first shows an unwritable path before the long sweep and keeps an older
    // eye from passing for the new one.
    if (const FileResult r = WriteLinesAtomic(kOdiFile, {}); !r) {
        ErrMsg("Test10GbeMenu - Cannot write file: " + std::string(kOdiFile) + r.Why());
        return;
    }
    const int ch =
        testmain::AskDec("IN selection (0=SGMII,1=SDI in1,2=SDI in2,3=SDI in3,...):", 0, kXcvrLastCh);
    const int rate =
        testmain::AskDec("Data Rate (0: <2Gbps, 1: 2Gbps..5Gbps, 2: 5Gbps..10Gbps, 3: >10Gbps):", 0, 3);
    if (!XcvrChannelOk("Test10GbeMenu", ch)) return;
    // Taken after the prompts, so typing time is not part of the reported duration.
    const uint64_t startUs = NowUs();
    const uint64_t cmdsAtStart = gDprCmdSent;
    std::vector<std::string> lines;
    // A count that did not come ends the sweep: the file gets no eye made of gaps.
    bool ok = true;
    // Each row has its own bracket, setup and restore, so the bus is released between rows.
    for (int p = 1; p <= 128 && ok; ++p) {
        ReCfgTarget(2 * ch);
        ReCfgReq();
        ReCfg_Modify32(0x50C, 0x03, 2);
        // The two bits of the rate answer go to different registers: bit 1 to bit 7 of 0x510, bit
        // 0 to bit 7 of 0x514. Rate 2 writes 0x8A and 0, rate 3 writes 0x8A and 0x80.
        ReCfg_Modify32(0x510, 0xFB, (rate & 2) ? 0x8A : 0x0A);
        ReCfg_Modify32(0x514, 0x80, (rate & 1) ? 0x80 : 0);
        ReCfg_Modify32(0x5A0, 0xE7, 0xC3);
        uint32_t c = 0;
        ok = Gxb_OdiCount(p, 0, c);
        PrintLn(DecStrSp(p) + (ok ? DecStrSp(static_cast<int>(c)) : std::string(" --")));
        std::string line = HexZ(static_cast<uint32_t>(p), 2) + "  " + HexZ(c, 8);
        if (ok && c <= kOdiFullCount)
            for (int v = -kEyeMaxPhase; v <= kEyeMaxPhase && ok; ++v) {
                uint32_t n = 0;
                ok = Gxb_OdiCount(p, v, n);
                // Capped at FFFF so that every phase keeps a four-digit column.
                line += " " + HexZ(std::min<uint32_t>(n, 0xFFFF), 4);
            }
        lines.push_back(line);
        // Also reached after a failed count, since ok is tested only at the loop heads; the
        // receiver settings are put back and the bus released before the sweep ends.
        ReCfg_Modify32(0x5A0, 0xFF, 0x22);
        ReCfg_Modify32(0x50C, 0x03, 0);
        ReCfgRel();
    }
    // Without a whole sweep the file keeps the empty state it was given at the start.
    if (ok) {
        if (const FileResult r = WriteLinesAtomic(kOdiFile, lines); !r)
            ErrMsg("Test10GbeMenu - Cannot write file: " + std::string(kOdiFile) + r.Why());
    }
    // Rounded to the nearest second, so 1.5 s shows as 2. The figures are printed for a broken-off
    // sweep too.
    const auto seconds = static_cast<int>(std::llround(static_cast<double>(NowUs() - startUs) / 1e6));
    PrintLn("Nb Cmd Sent : " + DecStrSp(static_cast<int>(gDprCmdSent - cmdsAtStart)) + " in " +
            DecStrSp(seconds) + "s");
    AnyKeyCode();
}

} // namespace

void Test10GbeMenu() {
    const TenGbeMenuKeys shared{"10Gbe", 5, kLoopGroupNet + 1, kLoopGroupNet + 2, gEye};
    for (int key = 0; MenuKey(kLegend, key);) {
        switch (key) {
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
            // Stops the transmit channels only; the ports and groups set in the engines stay as
            // they are.
            TxAll(kTxOff);
            SleepMsFixed(500);
            break;
        case 'A':
        case 'a':
            PacketBufferScreen();
            break;
        case '*':
            TestPoint();
            break;
        case 'P':
        case 'p':
            TenGbe_GroupHash(kSfp2Engine, {239, 0, 4, 1}, "SFP2");
            TenGbe_GroupHash(kSfp1Engine, {239, 0, 5, 1}, "SFP1");
            PressAnyKey();
            break;
        default:
            TenGbe_SharedKey(key, shared);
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
    for (int key = 0; MenuKey(legend, key);) {
        switch (key) {
        case '8':
            // The argument is a column of kOldModes, not the digit typed: keys 8, 9, 0, 1 and 2
            // map to columns 0 to 4.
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

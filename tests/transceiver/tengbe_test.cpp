#include "transceiver/tengbe.h"

#include "module/eyescan.h"
#include "platform/gfx.h"
#include "sim/modgen.h"
#include "sim/udpcore.h"
#include "state/globals.h"
#include "support/actionlog.h"
#include "transceiver/fpgareg.h"
#include "transceiver/sdiip.h"
#include "transceiver/udpstream.h"
#include "ui/numtext.h"
#include "ui/textparse.h"
#include "xcvr_fixture.h"

namespace k7q::test {
namespace {

using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

class TenGbeTest : public XcvrTest {
protected:
    sim::UdpCores& Udp() { return *Mod(0).udp; }
    uint32_t Packets(int core) { return Udp().Count(core, sim::UdpCores::kPacketOk); }
    void Menu(const std::string& script) {
        keys.TypeText(script);
        RunUntilKeysRunOut([] { Tst10GbeMenu1(); });
    }
    // The reconfiguration targets selected, in order.
    std::vector<uint32_t> Targets() {
        std::vector<uint32_t> v;
        for (const auto& r : Mod(0).log)
            if (r.cmd == 0x0A && r.addr == 0x1000) v.push_back(r.data);
        return v;
    }
    // Whether any picture the run showed has the text on some row.
    bool Shown(const std::string& text) { return rec.Anywhere(text); }
    Writes UdpWritesFrom(size_t from) { return Writes(Udp().writes.begin() + from, Udp().writes.end()); }
    // Both engines loaded and linked as the loop key leaves them, without the streams.
    void LoadEngines() {
        for (int base : {kSfp1Engine, kSfp2Engine}) {
            Udp_EngineReset(base, 0);
            Udp_EngineAddr(base, base == kSfp1Engine ? 1 : 2);
            Fpga_WrDW(base + kUdpCtl, kUdpCtlRun);
        }
    }
    // A multicast stream from SFP2 to a group, running.
    void StreamToGroup(uint32_t group) {
        Udp_StreamSetup(kSfp2Engine, 3, group);
        Udp_StreamStart(kSfp2Engine, 3);
    }
    // Packets SFP1 receives in 10 ms.
    uint32_t Sfp1Receives() {
        const uint32_t before = Packets(0);
        SleepMs(10);
        return Packets(0) - before;
    }
};

TEST_F(TenGbeTest, MenuShowsItsTitleLegendAndQuitLine) {
    keys.Type("Q");
    Tst10GbeMenu1();
    ASSERT_FALSE(rec.frames.empty());
    const Console& c = rec.frames.back().con;
    auto row = [&](int r) {
        std::string s;
        for (int col = 1; col <= 80; ++col) s += static_cast<char>(c.At(r, col).ch);
        return s;
    };
    EXPECT_EQ(row(1).substr(28, 15), "Tst 10Gbe Menu1");
    EXPECT_EQ(row(2).substr(28, 15), "---------------");
    EXPECT_EQ(row(4).substr(0, 70), "S : Set Static IP address SFP1          T : Set Static IP address SFP2");
    EXPECT_EQ(row(15).substr(0, 23), "E : Speed (10Gbe/12Gbe)");
    EXPECT_EQ(row(25).substr(0, 19), "Q, q or Esc to Quit");
}

// Every legend row of both 10GbE menus, whole: each menu's own rows around the rows of the
// keys both share, listed alike.
TEST_F(TenGbeTest, BothMenusListTheirOwnLegendRowsAroundTheSharedOnes) {
    const std::vector<std::string> shared = {
        "4 : Read converged AC and VGA values    3 : Read converged DFE values",
        "5 : Set EQ_BW_SEL, SlewRate and Term    6 : Read EQ_BW_SEL, SlewRate and Term",
        "9 : CTLE=Manual,DFE=Disable adapt       1 : CTLE=Manual,DFE=Continuous adapt",
        "2 : CTLE=Manual,DFE=Manual              C : Debug ODI",
        "G : Check 10Gbe Error counters          7 : Adj PMA param",
        "8 : Adj DFE TAP                         L : Streaming Loop SFP1<->SFP2",
        "H : HPS MAC add + ena SFP1 SW           R : Reduce Streaming BW",
    };
    struct Case {
        void (*menu)();
        std::vector<std::string> before, after;
    };
    const Case cases[] = {
        {Tst10GbeMenu1,
         {
             "S : Set Static IP address SFP1          T : Set Static IP address SFP2",
             "D : Streaming from SFP1                 B : Streaming from SFP2",
         },
         {
             "M : Enable all multicast stream         N : Disable all multicast stream",
             "P : Enable specific multicast stream    F : DFE",
             "E : Speed (10Gbe/12Gbe)",
         }},
        {Test10GbeMenu,
         {
             "S : Set Static IP address SFP1          T : Set Static IP address SFP2",
             "E : Enable Receiving SMPTE2022          X : Disable Receiving SMPTE2022",
             "F : Enable Streaming SMPTE2022          Z : Disable Streaming SMPTE2022",
         },
         {
             "A : Status of packet buffer             * : Test points",
             "M : Enable all multicast stream         N : Disable all multicast stream",
             "P : Enable specific multicast stream",
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before[1]);
        std::vector<std::string> rows = c.before;
        rows.insert(rows.end(), shared.begin(), shared.end());
        rows.insert(rows.end(), c.after.begin(), c.after.end());
        rows.push_back(""); // nothing below the legend
        rec.frames.clear();
        keys.Type("Q");
        c.menu();
        ASSERT_FALSE(rec.frames.empty());
        const Console& con = rec.frames.back().con;
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(RTrim(con.RowText(4 + static_cast<int>(i))), rows[i]);
    }
}

TEST_F(TenGbeTest, HpsMacKeySetsThePositionSwitchAndChannelMap) {
    struct Case {
        const char* sn;
        const char* entry;
        int pos, lch1, lch2;
        uint32_t sw;
        uint32_t macAdd; // 8 x SN, rounded only after the product
    };
    // Any position but 0 counts as 1.
    const Case cases[] = {{"1001", "0", 0, 20, 18, 16, 8 * 1001}, {"1000.5", "2", 1, 17, 19, 48, 8004}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        gMacOui = 0x02ABCD; // OUI byte 2 at 0x80 or more
        Menu(std::string("H") + c.sn + "\r" + c.entry + "\r?");
        EXPECT_EQ(gSFP_pos, c.pos);
        EXPECT_EQ(glch_sfp1, c.lch1);
        EXPECT_EQ(glch_sfp2, c.lch2);
        EXPECT_EQ(unit().gen(0).sfpSwitch, c.sw);
        EXPECT_EQ(Udp().Written(0x132C), 0x02ABu);
        EXPECT_EQ(Udp().Written(0x1328), 0xCD000000u + 0x01BD30 + c.macAdd);
        EXPECT_EQ(Udp().Written(0x1338), 14u);
        EXPECT_EQ(Udp().Written(0x1378), 14u);
        // "?" shows the map.
        EXPECT_NE(rec.FindRow(23, "glch_sfp1 =" + std::string(c.lch1 < 0 ? "" : " ") + std::to_string(c.lch1)),
                  nullptr);
    }
}

TEST_F(TenGbeTest, TransceiverKeysWorkOnSfp1ThenSfp2Channels) {
    // Key 5: the equaliser preset on channel 20's, then 18's receive side.
    Menu("5");
    EXPECT_EQ(Targets(), (std::vector<uint32_t>{40, 36}));
    for (int lch : {20, 18}) {
        EXPECT_EQ(X().Rx(lch).At(0x47C) & 0x30, 0x10);
        EXPECT_EQ(X().Rx(lch).At(0x430) & 0x07, 5);
        EXPECT_EQ(X().Rx(lch).At(0x470) & 0xE0, 0x40);
    }
    // Key 6 reads them back.
    Menu("6 ");
    const std::string bw1 = HexZ(X().Rx(20).At(0x47C), 2), bw2 = HexZ(X().Rx(18).At(0x47C), 2);
    EXPECT_NE(rec.FindRow(19, "EQ_BW_SEL reg   (hexa) :    " + bw1 + "      " + bw2), nullptr);

    struct Mode {
        const char* key;
        uint32_t r534, r520;
        bool waits;
    };
    const Mode modes[] = {{"9", 3, 0, true}, {"1", 0, 0x1F, true}, {"2", 0, 0, false}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.key);
        Mod(0).log.clear();
        rec.frames.clear();
        const int before = X().Rx(20).adaptations;
        Menu(std::string(m.key) + " ");
        SleepMs(20); // key 2 leaves the adaptation running
        EXPECT_EQ(Targets(), (std::vector<uint32_t>{40, 36}));
        for (int lch : {20, 18}) {
            EXPECT_EQ(X().Rx(lch).At(0x534) & 0x03, m.r534);
            EXPECT_EQ(X().Rx(lch).At(0x520) & 0x1F, m.r520);
        }
        if (m.waits) {
            EXPECT_EQ(X().Rx(20).adaptations, before + 1);
        }
        // Keys 9 and 1 watch bit 6 of 0x400 until the adaptation ends, a dot per read; the
        // two masked writes of 0x400 read it once each.
        int reads = 0;
        for (const auto& r : Mod(0).log) reads += r.cmd == 0x14 && r.addr == 0x400;
        EXPECT_EQ(reads > 2, m.waits);
        EXPECT_EQ(Shown("...."), m.waits);
        EXPECT_TRUE(rec.Errors().empty());
    }
}

TEST_F(TenGbeTest, AdaptationThatNeverEndsIsBoundedAndNamed) {
    UseScenarioAndSelect(R"({"modules": {"all": {"xcvr": {"adapt_never_done": true}}}})");
    Menu("9 ");
    const auto errors = rec.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("TimeOut Tst10GbeMenu1 adaptation - Rd @0x400=0x40"), std::string::npos);
}

// F on a channel whose adaptation never ends: its one message, and no taps read out as if
// they were the adaptation's result.
TEST_F(TenGbeTest, AdaptKeyShowsNoTapsOfAnAdaptationThatNeverEnds) {
    UseScenarioAndSelect(R"({"modules": {"all": {"xcvr": {"adapt_never_done": true}}}})");
    Menu("f1\r11\r  "); // SFP1, 11 taps; the message; the key after
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"TimeOut Gxb_Adapt - Rd @0x400=0x40"});
    int tapReads = 0;
    for (const auto& r : Mod(0).log) tapReads += r.cmd == 0x14 && r.addr == 0x5D8;
    EXPECT_EQ(tapReads, 0);
}

TEST_F(TenGbeTest, ConvergedDfeTapsShowTheAdaptedValues) {
    Menu("1 3 ");
    const ScreenRecorder::Frame* f = nullptr;
    for (const auto& fr : rec.frames)
        if (fr.con.RowText(18).find("DFE SFP1 :") != std::string::npos) f = &fr;
    ASSERT_NE(f, nullptr);
    const Console& c = f->con;
    for (int s = 0; s < 2; ++s) {
        const int lch = s == 0 ? 20 : 18;
        for (int tap = 1; tap <= 11; ++tap) {
            const int col = tap <= 9 ? 6 * tap + 7 : 7 * tap - 2;
            std::string text;
            for (int k = col; k < col + 4; ++k) text += static_cast<char>(c.At(18 + s, k).ch);
            const int v = X().AdaptedTap(lch, tap);
            const std::string want = (v < 0 ? "" : " ") + std::to_string(v);
            EXPECT_EQ(text.substr(0, want.size()), want) << "SFP" << s + 1 << " tap " << tap;
        }
    }
}

TEST_F(TenGbeTest, LoopKeyPresetsTheSfpChannelsAndTheCounterMonitorWatchesAndClears) {
    // L, then a key after its messages; G, Space 50 ms later, any key 100 ms later.
    Menu("L ");
    EXPECT_EQ(Udp().Written(0x137C), 7u);
    EXPECT_EQ(Udp().Written(0x133C), 9u);
    EXPECT_EQ(X().Tx(20).At(0x424) & 0x1F, 31); // VOD of the SFP preset
    EXPECT_EQ(X().Tx(18).At(0x424) & 0x1F, 31);
    EXPECT_EQ(X().Rx(18).At(0x47C) & 0x30, 0x10);

    const size_t from = Udp().writes.size();
    keys.Type("G");
    keys.Type(" ", NowUs() + 50000);
    keys.Type("x", NowUs() + 150000);
    Menu("");
    EXPECT_EQ(UdpWritesFrom(from), (Writes{{0x1320, 0x480}, {0x1360, 0x480}}));
    EXPECT_EQ(Udp().core(0).clears, 1);
    EXPECT_EQ(Udp().core(1).clears, 1);
    // The monitor kept running after Space: its last picture shows about 100 ms of packets.
    const ScreenRecorder::Frame* shown = nullptr;
    for (const auto& f : rec.frames)
        if (f.con.RowText(1).rfind("10Gbe monitoring:", 0) == 0) shown = &f;
    ASSERT_NE(shown, nullptr);
    std::string line;
    for (int col = 1; col <= 45; ++col) line += static_cast<char>(shown->con.At(7, col).ch);
    ASSERT_EQ(line.substr(0, 23), "10Gbe Rx pkt OK      : ");
    const uint32_t ok1 = std::stoul(line.substr(23, 8), nullptr, 16);
    const uint32_t ok2 = std::stoul(line.substr(34, 8), nullptr, 16);
    EXPECT_NEAR(ok1, 10000u, 1000u);
    EXPECT_NEAR(ok2, 10000u, 1000u);
    // A healthy loop sends without framing errors, before the clear and after it.
    int pictures = 0;
    for (const auto& f : rec.frames) {
        if (f.con.RowText(9).rfind("UDP TX framing error : ", 0) != 0) continue;
        ++pictures;
        ASSERT_EQ(f.con.RowText(9).substr(23, 19), "00000000   00000000");
    }
    EXPECT_GT(pictures, 2);
}

TEST_F(TenGbeTest, CounterMonitorCountsInjectedTransmitFramingErrorsUntilCleared) {
    UseScenarioAndSelect(R"({"modules": {"all": {"udp": {"1": {"tx_framing_per_s": 1000}}}}})");
    Menu("L ");
    keys.Type("G");
    keys.Type("x", NowUs() + 500000);
    Menu("");
    // Half a second of SFP2 sending: about 500 errors on its side only.
    std::string last;
    for (const auto& f : rec.frames)
        if (f.con.RowText(9).rfind("UDP TX framing error : ", 0) == 0) last = f.con.RowText(9);
    ASSERT_EQ(last.substr(0, 34), "UDP TX framing error : 00000000   ");
    EXPECT_NEAR(std::stoul(last.substr(34, 8), nullptr, 16), 500u, 50u);
    Udp_ClearCounters();
    EXPECT_EQ(Fpga_RdDW(kSfp2Engine + kUdpCtl), 0u);
}

// The module stops answering while the counter monitor runs: its failure is said once and the
// monitor ends, back at the menu, rather than draw its counters as not read again and again
// (no clock would move, and the key that ends it would never come).
TEST_F(TenGbeTest, CounterMonitorEndsOnceItsModuleFailed) {
    Menu("L ");
    const size_t from = rec.frames.size();
    Mod(0).DieAfter(40);
    keys.Type("G");
    keys.Type(" ", NowUs() + 1'000'000); // the module's message
    keys.Type("Q", NowUs() + 2'000'000); // the menu's
    Tst10GbeMenu1();
    bool monitored = false;
    for (size_t i = from; i < rec.frames.size(); ++i)
        monitored = monitored || rec.frames[i].con.RowText(1).rfind("10Gbe monitoring:", 0) == 0;
    EXPECT_TRUE(monitored);
    EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=0 Cmd 0x14: ACK time out!"});
    // Q left the menu, the monitor having ended at the failure.
    ASSERT_FALSE(rec.frames.empty());
    EXPECT_EQ(rec.frames.back().con.RowText(1).substr(28, 15), "Tst 10Gbe Menu1");
}

TEST_F(TenGbeTest, SpeedKeyDropsTheLinksAtTheOtherRateAndRestoresThem) {
    Menu("L ");
    ASSERT_EQ(Fpga_RdDW(0x133C) & 1, 1u);
    Menu("E1\r ");
    SleepMs(10); // the PLLs' calibration
    EXPECT_EQ(Fpga_RdDW(0x133C) & 1, 0u);
    EXPECT_EQ(Fpga_RdDW(0x137C) & 1, 0u);
    EXPECT_EQ(Sfp1Receives(), 0u);
    Menu("E0\r ");
    SleepMs(10);
    EXPECT_EQ(Fpga_RdDW(0x133C) & 1, 1u);
    EXPECT_GT(Sfp1Receives(), 900u);

    // A partner at 12890.625 Mbit/s: no link until the menu switches to that rate.
    UseScenarioAndSelect(R"({"modules": {"all": {"udp": {"0": {"partner_kbps": 12890625}}}}})");
    LoadEngines();
    EXPECT_EQ(Fpga_RdDW(0x133C) & 1, 0u);
    EXPECT_EQ(Fpga_RdDW(0x137C) & 1, 1u); // its own partner is at the first rate
    Menu("E1\r ");
    SleepMs(10);
    EXPECT_EQ(Fpga_RdDW(0x133C) & 1, 1u);
}

// The speed key's results print under its prompt, over the menu's last rows: a clock not read
// ("--", shorter than a value) leaves nothing of the menu's line beside it.
TEST_F(TenGbeTest, SpeedKeyResultsNotReadLeaveNoMenuTextBeside) {
    Mod(0).DieAfter(0);
    Menu("E0\r    ");
    bool shown = false;
    for (const auto& f : rec.frames)
        for (int r = 1; r <= kConRows; ++r) {
            const std::string row = f.con.RowText(r);
            if (row.rfind("outclk0 @", 0) != 0) continue;
            shown = true;
            EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), "outclk0 @ -- MHz");
        }
    EXPECT_TRUE(shown);
}

TEST_F(TenGbeTest, StreamKeysStartOnYesOnlyAndReportTheLink) {
    struct Case {
        const char* name;
        std::string scenario, script, message;
        uint32_t cmd;
    };
    const Case cases[] = {
        {"yes", "{}", "D2\ry\r ", "Start Streaming!", 9},
        {"no", "{}", "D2\rn\r ", "Streaming ready (ARP cache OK) but not started!", 8},
        {"link down", R"({"modules": {"all": {"udp": {"0": {"link_down": true}}}}})", "D2\r ", "Linkstatus error!", 8},
        {"never answered", R"({"modules": {"all": {"udp": {"0": {"arp_never_answered": true}}}}})", "D2\r ",
         "ARP request error!", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseScenarioAndSelect(c.scenario);
        LoadEngines();
        rec.frames.clear();
        Menu(c.script);
        bool shown = false;
        for (int r = 18; r <= 25 && !shown; ++r) shown = rec.FindRow(r, c.message) != nullptr;
        EXPECT_TRUE(shown) << c.message;
        EXPECT_EQ(Udp().Written(0x133C), c.cmd);
        EXPECT_EQ(Udp().Written(0x1310), 0xC0A80002u);
        EXPECT_EQ(Udp().Written(0x1314), 4u);
    }
}

TEST_F(TenGbeTest, StaticAddressKeyPresetsTheChannelAndLoadsTheEngine) {
    const uint64_t t0 = NowUs();
    Menu("T7\r");
    EXPECT_GE(NowUs() - t0, 5000000u);
    const Writes want = {{0x137C, 6}, {0x1360, 135}, {0x135C, 0x024B}, {0x1358, 0x3702C007}, {0x1340, 0xC0A80007},
                         {0x1344, 0xFFFFFF00}, {0x1348, 0xC0A80001}, {0x1360, 128}, {0x1360, 640}};
    EXPECT_EQ(Udp().writes, want);
    EXPECT_NE(rec.FindRow(19, "Wait 5 seconds so that SFP2 physical link,... has time to establish !"), nullptr);
    // The SFP preset on SFP2's channel 18: VOD 31, VGA gain 2, the equaliser preset.
    EXPECT_EQ(X().Tx(18).At(0x424) & 0x1F, 31);
    EXPECT_EQ(X().Rx(18).At(0x580) >> 1 & 7, 2);
    EXPECT_EQ(X().Rx(18).At(0x430) & 7, 5);
}

TEST_F(TenGbeTest, MulticastRowsDecideWhatArrives) {
    LoadEngines();
    StreamToGroup(0xEF000502); // 239.0.5.2
    Menu("N");
    EXPECT_EQ(Udp().core(0).hash[5], 0u);
    EXPECT_EQ(Sfp1Receives(), 0u);
    Menu("M");
    EXPECT_EQ(Udp().core(1).hash[31], 0xFFFFFFFFu);
    EXPECT_NEAR(Sfp1Receives(), 1000u, 50u);

    // P: 239.0.4.2 into SFP2's rows, 239.0.5.2 into SFP1's. Each row is replaced, so SFP1
    // now takes 239.0.5.2 and nothing else.
    Menu("N");
    const size_t from = Udp().writes.size();
    Menu("P ");
    // At the cursor, which the menu leaves after its quit line.
    EXPECT_TRUE(Shown("Q, q or Esc to QuitCRC = 24D15140"));
    EXPECT_TRUE(Shown("FCS = BFAE2EDB"));
    EXPECT_TRUE(Shown("Hash init done  0"));
    const Writes want = {{0x1364, 128 + 6},  {0x1370, 0x08000000}, {0x1364, 128 + 9},  {0x1370, 0x00004000},
                         {0x1364, 128 + 21}, {0x1370, 0x00004000}, {0x1364, 128 + 29}, {0x1370, 0x80000000}};
    const Writes got = UdpWritesFrom(from);
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(Writes(got.begin(), got.begin() + 8), want);
    EXPECT_EQ(got[8], (std::pair<uint32_t, uint32_t>{0x1324, 128 + 6}));
    EXPECT_EQ(got[14], (std::pair<uint32_t, uint32_t>{0x1324, 128 + 31}));
    EXPECT_NEAR(Sfp1Receives(), 1000u, 50u);
    StreamToGroup(0xEF000402); // 239.0.4.2: only SFP2's table has it
    EXPECT_EQ(Sfp1Receives(), 0u);

    // The processor-side table is another one.
    Menu("@ ");
    EXPECT_EQ(Udp().core(0).hpsHash[0], 0xFFFFFFFFu);
    EXPECT_EQ(Udp().core(0).hash[0], 0u);
}

TEST_F(TenGbeTest, BandwidthReductionSlowsTheSenders) {
    LoadEngines();
    Udp_StreamSetup(kSfp2Engine, 3, EngineIp(1));
    SleepMs(2);
    Udp_StreamStart(kSfp2Engine, 3);
    EXPECT_NEAR(Sfp1Receives(), 1000u, 50u);
    Menu("R40\r");
    EXPECT_EQ(Udp().Written(0x1338), 40u);
    EXPECT_EQ(Udp().Written(0x1378), 40u);
    EXPECT_NEAR(Sfp1Receives(), 600u, 30u);
}

TEST_F(TenGbeTest, EyeKeyDrawsTheModuleEyeInPaletteColours) {
    Menu("C ");
    EXPECT_FALSE(GfxIsOpen());
    const Canvas& g = Gfx();
    EXPECT_EQ(g.Mode(), GfxMode::Rgb);
    const Canvas palette;
    // The axes of the plot in light green, not the raw colour number 10.
    EXPECT_EQ(g.RgbAt(200 + 64, 250), palette.Palette(10));
    EXPECT_EQ(g.RgbAt(200, 210), palette.Palette(15));
}

// The eye of a module that stops answering at the first command of the capture, half-way
// through it and at its last count: no plot, one message for the key.
TEST_F(TenGbeTest, EyeOfADyingModuleIsNeverDrawn) {
    auto run = [&](const std::string& scenario) {
        UseScenarioAndSelect(scenario);
        SetConsolePresenter(&rec);
        keys.Clear();
        keys.TypeText("C  ");
        ActionLog log(keys, [&] { return Mod(0).commands; });
        SetKeyboard(&log);
        RunUntilKeysRunOut([] { Tst10GbeMenu1(); });
        SetKeyboard(&keys);
        return log;
    };
    const ActionLog healthy = run("{}");
    const int at = healthy.ProbeAt("C");
    const int prompts = healthy.MessagesPerAction()[1];     // "Press any key to continue"
    ASSERT_EQ(Gfx().RgbAt(200, 210), Canvas().Palette(15)); // drawn when healthy
    // The capture's commands, and the monitor's switching off after its last count.
    UseScenarioAndSelect("{}");
    int sx = 0;
    EyeMap m;
    ASSERT_TRUE(QZ27x_EyeScan(sx, 20, 0, 0x8000, m));
    const int eye = Mod(0).commands;
    QZ27x_OdiDis(sx);
    const int off = Mod(0).commands - eye;
    for (int stop : {at, at + eye / 2, at + eye - off - 1}) {
        SCOPED_TRACE("stopping after " + std::to_string(stop));
        GfxReset();
        rec.frames.clear();
        const ActionLog log =
            run(R"({"modules": {"slots": {"0": {"stop_ack_after": )" + std::to_string(stop) + "}}}}");
        EXPECT_EQ(log.MessagesPerAction()[1], prompts + 1);
        EXPECT_EQ(rec.Errors().size(), 1u);
        const Canvas& g = Gfx();
        for (int y = 210; y < 210 + 128; y += 2)
            for (int x = 200; x < 200 + 130; x += 2) ASSERT_EQ(g.RgbAt(x, y), 0u) << x << "," << y;
    }
}

} // namespace
} // namespace k7q::test

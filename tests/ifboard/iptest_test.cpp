#include "ifboard/iptest.h"

#include "hwaccess/if_fixture.h"
#include "hwaccess/modreg.h"
#include "module/gxdb.h"
#include "module/reconfig.h"
#include "platform/time.h"
#include "sim/i2ceeprom.h"
#include "sim/modgen.h"
#include "sim/udpcore.h"
#include "sim/xcvr.h"
#include "support/legend.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace k7q::test {
namespace {

class IpTestMenuTest : public IfTest {
protected:
    void SetUp() override {
        IfTest::SetUp();
        Prepare(0x03);
    }
    void Prepare(int active) {
        int sx = 0;
        QZ27x_IniRegMap(sx);
        Select(0, active);
    }
    void UseUnit(const std::string& json, int active) {
        UseScenario(json);
        SetConsolePresenter(&rec);
        Prepare(active);
    }
    // The menu from its start, its keys those of `typed` (each one looked at as it is taken).
    void MenuTyped(WatchedKeys& typed, int enable) {
        SetKeyboard(&typed);
        int start = -1;
        try {
            Zqva_T9b_TstIP(sx, enable, start);
        } catch (const NoMoreKeys&) {
            ADD_FAILURE() << "the menu waited for more keys";
        }
        SetKeyboard(&keys);
    }
    // The menu (or one initialisation) with the top menu's arguments.
    int Menu(int startMode, int enable = 255) {
        try {
            Zqva_T9b_TstIP(sx, enable, startMode);
        } catch (const NoMoreKeys&) {
            ADD_FAILURE() << "the menu waited for more keys";
        }
        EXPECT_EQ(keys.Pending(), 0u);
        return startMode;
    }
    void Dump() {
        for (const auto& e : Errors()) std::printf("ERR %s\n", e.c_str());
        for (int r = 1; r <= 25; ++r) std::printf("%2d|%s|\n", r, Row(r).c_str());
    }
    bool OnScreen(const std::string& text) { return rec.Anywhere(text); }
    sim::I2cEeprom& Eepr(int slot) { return dynamic_cast<sim::I2cEeprom&>(*Mod(slot).I2cAt(1, 0xA0)); }
    std::vector<uint8_t> Block(int slot, int address) {
        const auto& b = Eepr(slot).bytes;
        return {b.begin() + address, b.begin() + address + 64};
    }
    int sx = 0;
};

TEST_F(IpTestMenuTest, ScreenAndSettingKeys) {
    keys.Type(KeyF3);
    keys.TypeText("M1-4, 6\rN2\rN9\r PY"); // the blank answers the refusal of module 9
    keys.Type(KeyEsc);
    int enable = 0x11, mode = -1;
    Zqva_T9b_TstIP(sx, enable, mode);
    EXPECT_EQ(Row(1), "ZQVA T9B Test IP - Tools Version:0x01                    06-15-2026  10:00:00   ");
    EXPECT_EQ(Row(2), std::string(38, '-') + std::string(42, ' '));
    EXPECT_EQ(Row(20), " <G> Display GXDB data      <U> Tuned Param to EEPR    <W> Swap PR1/PR2         ");
    ExpectTexts({{4, 33, "3"}, {5, 33, "2"}, {6, 33, "1"}, {7, 33, "00101111"}});
    EXPECT_EQ(Cols(8, 33, 40), "00000010"); // module 9 refused, the mask kept
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"Number out of range, not taken: 9"});
    EXPECT_EQ(Cols(10, 37, 39), "FFF");     // the test loop not set since the start
    for (const auto& [row, col] : std::vector<std::pair<int, int>>{{4, 2}, {10, 3}, {10, 5}, {20, 57}, {17, 30}})
        EXPECT_EQ(CellAt(row, col).fg, 14) << row << "/" << col;
    EXPECT_EQ(CellAt(11, 6).fg, 7);
    EXPECT_EQ(LegendMismatch(Con(), YellowCells(Con(), 4, 20), KeyNameCells(Con(), 4, 20, true)), "");
    EXPECT_EQ(sx, 0x200);
    EXPECT_EQ(enable, 0x2F);

    // Home: both masks and the preset back, the module kept; "0" clears, empty keeps.
    keys.Type(KeyHome);
    keys.TypeText("N0\rM\r");
    keys.Type("Q");
    mode = -1;
    Zqva_T9b_TstIP(sx, enable, mode);
    ExpectTexts({{5, 33, "1"}, {7, 33, "11111111"}, {8, 33, "00000000"}});
    EXPECT_EQ(Cols(4, 33, 33), "1"); // a new entry starts at module 1
    EXPECT_EQ(enable, 0xFF);
}

// Start modes of the top menu: one initialisation and back, no screen; 2 and 3 choose
// their preset, the menu's key 2 takes the one P chose.
TEST_F(IpTestMenuTest, StartModesInitialiseTheLinks) {
    struct Case {
        int mode, vod, hir;
        int preset;
    };
    for (const Case& c : std::vector<Case>{{2, 29, 0, 1}, {3, 30, 0, 2}, {1, 28, -1, 1}}) {
        gIpTstPreset = c.mode == 2 ? 2 : 1;
        gSfpTstLoop = 1;
        EXPECT_EQ(Menu(c.mode), -1);
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(gIpTstPreset, c.preset);
        EXPECT_FALSE(OnScreen("ZQVA T9B Test IP"));
        for (int slot : {0, 1})
            for (int lch : {17, 19}) EXPECT_EQ(unit().xcvr(slot).Pma(lch, kPmaVOD), c.vod) << slot << "/" << lch;
        if (c.mode != 1) {
            EXPECT_EQ(gIpTstGp[1][19][3], c.preset);
        }
        EXPECT_EQ(unit().gen(1).window[62], 1u); // cores enabled with the test-loop state
    }

    // Key 2 with preset 2 chosen by P.
    gIpTstPreset = 1;
    keys.TypeText("P2");
    keys.Type(KeyEsc);
    Menu(-1);
    EXPECT_EQ(unit().xcvr(0).Pma(17, kPmaVOD), 30);
    EXPECT_EQ(Cols(5, 33, 33), "2");

    AnswerErrors(1);
    keys.Type(KeyEsc);
    EXPECT_EQ(Menu(5), -1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Zqva_T9b_TstIP - Invalid IniMode: 0x5"});
    EXPECT_EQ(Row(1).substr(0, 16), "ZQVA T9B Test IP");
}

TEST_F(IpTestMenuTest, APresetThatDoesNotReadStopsThe12G5Init) {
    UseUnit(R"({"modules": {"slots": {"1": {"eeprom": {"gx_corrupt": "checksum", "gx_corrupt_preset": 1}}}}})",
            0x03);
    const int vod = unit().xcvr(0).Pma(17, kPmaVOD);
    AnswerErrors(2);
    EXPECT_EQ(Menu(2), -1);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"QZ27x_T9b1719_GxDB_RdEepr - nMod:1 Lch:19 Pres:1 Add:0170  ErrLev=1",
                                                  "QZ27x_T9b1719_GxDB_RdEepr - Error: 1"}));
    EXPECT_EQ(unit().xcvr(0).Pma(17, kPmaVOD), vod);
}

// An EEPROM that does not answer is named once for its module; the init's summary would only
// say it again.
TEST_F(IpTestMenuTest, AnEepromThatDoesNotAnswerIsNamedOnceAndStopsThe12G5Init) {
    UseUnit(R"({"modules": {"slots": {"1": {"eeprom": {"fitted": false}}}}})", 0x03);
    const int vod = unit().xcvr(0).Pma(17, kPmaVOD);
    AnswerErrors(1);
    EXPECT_EQ(Menu(2), -1);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "QZ27x_T9b1719_GxDB_RdEepr - nMod:1 Lch:17 Pres:1 Add:0130  ErrLev=4"}));
    EXPECT_EQ(unit().xcvr(0).Pma(17, kPmaVOD), vod);
}

// 3 switches the SFP pass-through on: the cores count packets with nothing streaming; 0
// switches it off again.
TEST_F(IpTestMenuTest, PassThroughKeys) {
    keys.Type("3");
    keys.Type(KeyEsc);
    Menu(-1);
    EXPECT_EQ(Cols(10, 37, 39), "003");
    EXPECT_EQ(gSfpTstLoop, 3);
    EXPECT_EQ(unit().gen(1).window[62], 3u);
    sim::UdpCores& udp = *Mod(0).udp;
    SleepMsFixed(100);
    const uint32_t packets = udp.Count(1, sim::UdpCores::kPacketOk);
    EXPECT_GT(packets, 0u);

    keys.Type("0");
    keys.Type(KeyEsc);
    Menu(-1);
    EXPECT_EQ(unit().gen(0).window[62], 0u);
    const uint32_t stopped = udp.Count(1, sim::UdpCores::kPacketOk);
    SleepMsFixed(100);
    EXPECT_EQ(udp.Count(1, sim::UdpCores::kPacketOk), stopped);
    EXPECT_EQ(udp.Count(0, sim::UdpCores::kPacketOk), udp.Count(0, sim::UdpCores::kPacketOk));
}

TEST_F(IpTestMenuTest, WindowDumpShowsTheLinkWords) {
    int s1 = 0x100;
    QZ27x_WrWin(s1, 80, 0x12345678);
    QZ27x_WrWin(s1, 81, 0x9ABCDEF0);
    QZ27x_WrWin(s1, 61, 0x72);
    QZ27x_WrWin(s1, 16, 0x55); // a word of its own, not another name of 80
    keys.Type("5");
    keys.Type(" ");
    keys.Type(KeyEsc);
    Menu(-1, 0x02);
    EXPECT_TRUE(OnScreen("nMod:1  03C:00 03D:72 03E:00 03F:00 050:12345678 051:9ABCDEF0 "));
    EXPECT_FALSE(OnScreen("nMod:0"));
}

// S writes and verifies the current preset from the set, K only verifies; a protected
// EEPROM is a fatal error and keeps its blocks.
TEST_F(IpTestMenuTest, SaveAndCheckThePreset) {
    // Slot 1's sensor without an offset: the count of differing bytes below includes the
    // bytes of the temperature code the block carries.
    UseUnit(R"({"modules": {"slots": {"1": {"eeprom": {"write_protected": true}, "temp": {"offset": 0}}}}})",
            0x03);
    keys.TypeText("RK ");
    keys.Type(KeyEsc);
    Menu(-1);
    EXPECT_TRUE(OnScreen("All OK"));
    EXPECT_FALSE(OnScreen("Fatal Error"));

    const auto p1 = Block(1, 304);
    gIpTstFpma[0][17][4] = gIpTstFpma[1][17][4] = 25;
    keys.TypeText("S");
    AnswerErrors(10); // the EEPROM's messages and the result; a spare one only redraws
    keys.Type(KeyEsc);
    Menu(-1);
    EXPECT_TRUE(OnScreen("Fatal Error"));
    EXPECT_EQ(Errors(), std::vector<std::string>{"I2C WR EEPR wait for EEPROM ready time out!"});
    EXPECT_EQ(Block(0, 304)[48 + 4], 25);
    EXPECT_EQ(Block(1, 304), p1);
}

// 4: both cores of the selected module stream every channel to each other.
TEST_F(IpTestMenuTest, StreamLoopOfTheSelectedModule) {
    keys.Type(KeyF2);
    keys.Type("4");
    keys.Type(KeyEsc);
    Menu(-1);
    for (int core : {0, 1}) {
        const auto& c = Mod(1).udp->core(core);
        EXPECT_TRUE(c.loaded && c.resolved) << core;
        EXPECT_EQ(Mod(1).udp->Written(0x1314 + 0x40 * core), 63u);
    }
    EXPECT_FALSE(Mod(0).udp->core(0).loaded);
}

// W swaps presets 1 and 2 of every link whose two presets read; a link with a preset that
// does not read keeps both blocks as they were.
TEST_F(IpTestMenuTest, SwapPresets) {
    UseUnit(R"({"modules": {"slots": {"1": {"eeprom": {"gx_corrupt": "checksum", "gx_corrupt_preset": 1}}}}})",
            0x03);
    const auto p1 = Block(0, 304), p2 = Block(0, 432);
    const auto bad1 = Block(1, 368), bad2 = Block(1, 496);
    keys.TypeText("Wy\r");
    keys.Type(KeyEsc);
    Menu(-1);
    EXPECT_EQ(Block(0, 304), p1);

    rec.frames.clear();
    keys.TypeText("WY\r ");
    AnswerErrors(4);
    keys.Type(KeyEsc, 10000000);
    Menu(-1);
    EXPECT_TRUE(OnScreen("Swap Prs1&2 on Module2 LCh=19"));
    EXPECT_TRUE(OnScreen("Error during process!!"));
    const auto n1 = Block(0, 304), n2 = Block(0, 432);
    EXPECT_EQ(n1[12 + 3], 1);
    EXPECT_EQ(n2[12 + 3], 2);
    EXPECT_EQ(n1[48 + 4], p2[48 + 4]); // VOD of preset 2 now in preset 1
    EXPECT_EQ(n2[48 + 4], p1[48 + 4]);
    EXPECT_EQ(Block(1, 304)[48 + 4], p2[48 + 4]);
    EXPECT_EQ(Block(1, 368), bad1);
    EXPECT_EQ(Block(1, 496), bad2);
}

class IpTestFilesTest : public IpTestMenuTest {
protected:
    void Install(const std::string& name) {
        std::filesystem::copy_file(std::filesystem::path(K7Q_DATA_DIR) / name, progDir / name);
    }
    // A: both presets tuned from their files, `messages` answered on the way and the result's
    // key, then the menu left; `enable` as the top menu gives it.
    void TunePresets(int messages, int enable) {
        keys.TypeText("A");
        AnswerErrors(messages);
        keys.Type(" ");
        keys.Type(KeyEsc, 20000000);
        Menu(-1, enable);
    }
};

// A: both presets tuned from their files, burnt, logged, then preset 1 applied again.
TEST_F(IpTestFilesTest, TuneBothPresetsFromTheShippedFiles) {
    Install("GX12G5_HiR_STD.gxc");
    Install("GX12G5_HiG_STD.gxc");
    TunePresets(0, 0x01);
    for (int slot : {0, 1})
        for (int base : {304, 368}) {
            const auto pr1 = Block(slot, base), pr2 = Block(slot, base + 128);
            SCOPED_TRACE(testing::Message() << slot << "/" << base);
            EXPECT_EQ(pr1[12 + 1], 0x77);
            EXPECT_EQ(pr1[12 + 3], 1);
            EXPECT_EQ(pr2[12 + 3], 2);
            EXPECT_EQ(pr1[48 + 9], 1); // high rate
            EXPECT_EQ(pr2[48 + 9], 0); // high gain
        }
    EXPECT_TRUE(OnScreen("Save GXDB Log to file (All Pre-Selection from EEPR)"));
    EXPECT_FALSE(OnScreen("Error"));
    EXPECT_EQ(unit().xcvr(1).Pma(19, kPmaHiR), 1);
    EXPECT_EQ(Cols(7, 33, 40), "11111111");
}

// A preset whose file does not load is not burnt, whatever the set holds from before.
TEST_F(IpTestFilesTest, AFileThatDoesNotLoadBurnsNothingForItsPreset) {
    Install("GX12G5_HiG_STD.gxc");
    int status = -1;
    QZ27x_GxDB_Build(sx, (progDir / "GX12G5_HiG_STD.gxc").string(), 1, 0xFF, gIpTstGp, gIpTstFdfe, gIpTstTqva,
                     gIpTstFpma, status);
    ASSERT_EQ(status, 0);
    const auto p1 = Block(0, 304);
    TunePresets(1, 0x01);
    EXPECT_TRUE(OnScreen("Init pres #1 in 12G5 with data from File: GX12G5_HiR_STD.gxc  Error"));
    EXPECT_TRUE(OnScreen("Save init to EEPR  Error"));
    EXPECT_EQ(Block(0, 304), p1);
    EXPECT_EQ(Block(0, 432)[12 + 3], 2);
    EXPECT_EQ(Block(0, 432)[48 + 9], 0);
}

// A link whose adaptation never ends gave no taps: the preset's initialisation is no success,
// whatever the file gave, and its module's presets stay in the EEPROM as they were, the file's
// untuned taps never burnt over them; the other module's are burnt.
TEST_F(IpTestFilesTest, AnAdaptationThatNeverEndsIsNoGoodInitialisation) {
    Install("GX12G5_HiR_STD.gxc");
    Install("GX12G5_HiG_STD.gxc");
    UseUnit(R"({"modules": {"slots": {"1": {"xcvr": {"adapt_never_done": true}}}}})", 0x03);
    std::vector<std::vector<uint8_t>> kept;
    for (int base : {304, 368, 432, 496}) kept.push_back(Block(1, base));
    TunePresets(2, 0x03);
    EXPECT_TRUE(OnScreen("Init pres #1 in 12G5 with data from File: GX12G5_HiR_STD.gxc  Error"));
    EXPECT_FALSE(OnScreen("GX12G5_HiR_STD.gxc  OK"));
    for (int p : {1, 2})
        EXPECT_TRUE(OnScreen("Preset #" + std::to_string(p) + " kept as it was in EEPR (no DFE taps): Mod2"));
    int i = 0;
    for (int base : {304, 368, 432, 496}) EXPECT_EQ(Block(1, base), kept[i++]) << base;
    for (int base : {304, 368}) {
        EXPECT_EQ(Block(0, base)[12 + 3], 1) << base;
        EXPECT_EQ(Block(0, base + 128)[12 + 3], 2) << base;
    }
}

} // namespace
} // namespace k7q::test

namespace k7q::test {
namespace {

// Module 1 stops answering as the swap starts: its message says so, and the swap's summary
// claims nothing, neither a pass nor an error of the process that would only repeat it.
TEST_F(IpTestMenuTest, SwapWithAModuleThatStopsAnsweringClaimsNoResult) {
    WatchedKeys swap;
    swap.onKey = [&](const std::string& k) {
        if (k == "\r") Mod(0).DieAfter(0);
    };
    swap.TypeText("WY\r");
    for (int i = 0; i < 6; ++i) swap.Type(" ");
    swap.Type(KeyEsc, 10000000);
    MenuTyped(swap, 255);
    EXPECT_TRUE(OnScreen("Swap Prs1&2 on Module2 LCh=19"));
    EXPECT_FALSE(OnScreen("Error during process!!"));
    EXPECT_FALSE(OnScreen("All OK"));
}

// The swap's "All OK" is the swap's: when module 1 stops answering in the log that follows
// it, no pass stands green over that log; the log's lines keep their rows (module 1's shown
// not read). A log that runs through keeps the pass where it stood.
TEST_F(IpTestMenuTest, TheSwapsPassDoesNotStandOverALogThatFailed) {
    for (const bool dies : {false, true}) {
        SCOPED_TRACE(dies ? "module 1 stops answering in the log" : "the log runs through");
        // Every module: the swap and the log run off the screen's foot, and the pass moves up.
        UseUnit("{}", 0xFF);
        rec.frames.clear();
        WatchedKeys swap;
        int taken = 0;
        swap.onKey = [&](const std::string& k) {
            // The key that answers the swap's verdict starts the log.
            if (k == " " && ++taken == 1 && dies) Mod(0).DieAfter(0);
        };
        swap.TypeText("WY\r ");
        if (dies) swap.Type(" "); // module 1's message
        swap.Type(KeyEsc, 10000000);
        MenuTyped(swap, 255);
        auto rowOf = [](const Console& con, const std::string& text) {
            for (int r = 1; r <= kConRows; ++r)
                if (con.RowText(r).find(text) != std::string::npos) return r;
            return 0;
        };
        // The swap's screen as the log left it, for its pause: its last frame.
        const Console* logged = nullptr;
        for (const auto& f : rec.frames)
            if (rowOf(f.con, "Swap Prs1&2 on Module8 LCh=19") && rowOf(f.con, "QZ27t_01008_GXC.log"))
                logged = &f.con;
        ASSERT_NE(logged, nullptr);
        EXPECT_EQ(rowOf(*logged, "Swap 12G5 Preset 1&2 in Eepr"), 0) << "the screen did not scroll";
        const int passRow = rowOf(*logged, "All OK");
        if (dies) {
            EXPECT_EQ(passRow, 0) << "a pass stands over the failed log";
            EXPECT_NE(rowOf(*logged, "QZ27t_-----_GXC.log"), 0);
        } else {
            ASSERT_NE(passRow, 0);
            EXPECT_EQ(logged->At(passRow, 1).fg, 10);
        }
    }
}

// Module 2 stops answering as both presets are tuned: its links got no taps because it is
// gone, which its message said, not because their adaptation found none. The presets' lines
// claim neither a pass nor an error for it, nor does the save that left it out; module 1's
// presets are burnt.
TEST_F(IpTestFilesTest, TuningWithAModuleThatStopsAnsweringClaimsNothingOfIt) {
    Install("GX12G5_HiR_STD.gxc");
    Install("GX12G5_HiG_STD.gxc");
    WatchedKeys tune;
    tune.onKey = [&](const std::string& k) {
        if (k == "A") Mod(1).DieAfter(0);
    };
    tune.Type("A");
    for (int i = 0; i < 4; ++i) tune.Type(" ");
    tune.Type(KeyEsc, 20000000);
    MenuTyped(tune, 0x03);
    for (const auto& e : Errors()) EXPECT_EQ(e.rfind("nMod=1 Cmd ", 0), 0u) << e;
    EXPECT_TRUE(OnScreen("Init pres #1 in 12G5 with data from File: GX12G5_HiR_STD.gxc  --"));
    EXPECT_TRUE(OnScreen("Init pres #2 in 12G5 with data from File: GX12G5_HiG_STD.gxc  --"));
    EXPECT_FALSE(OnScreen("kept as it was in EEPR"));
    // Module 2 was not saved: the save claims no pass.
    EXPECT_TRUE(OnScreen("Save init to EEPR  --"));
    EXPECT_FALSE(OnScreen("Save init to EEPR  OK"));
    for (int base : {304, 368}) {
        EXPECT_EQ(Block(0, base)[12 + 3], 1) << base;
        EXPECT_EQ(Block(0, base + 128)[12 + 3], 2) << base;
    }
}

} // namespace
} // namespace k7q::test

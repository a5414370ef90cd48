#include "shell/mainmenu.h"

#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "state/globals.h"
#include "sim/auxregs.h"
#include "sim/genlock.h"
#include "sim/modfpga.h"
#include "sim/powerpic.h"
#include "sim/unitctl.h"
#include "support/fixture.h"
#include "support/legend.h"

namespace k7q::test {
namespace {

constexpr uint64_t kAfterStartUs = 10'000'000; // start-up is long over by then

class MainMenuTest : public K7qTest {
protected:
    void SetUp() override {
        K7qTest::SetUp();
        // The unit as detection leaves it: every slot active, slot 0 selected.
        gModAct = 0xFF;
        int slot = 0;
        VSelMod(slot);
        // As the program does before its main menu: the module register map.
        int sx = 0;
        QZ27x_IniRegMap(sx);
    }
    // Runs the start-up and the loop until the keys run out or the program ends.
    void Run(const std::string& cmd = "") {
        try {
            MainMenu(cmd);
        } catch (const NoMoreKeys&) {
        } catch (const ProgramEnded& e) {
            ended = e.code;
        }
    }
    // Port accesses from the first one after the given time.
    std::vector<sim::TraceEntry> TraceFrom(uint64_t us) {
        std::vector<sim::TraceEntry> out;
        for (const auto& t : unit().Trace())
            if (t.timeUs >= us) out.push_back(t);
        return out;
    }
    // The port accesses of the menu's turns on keys typed once start-up is over.
    std::vector<sim::TraceEntry> AfterKeys(const std::vector<std::string>& typed) {
        for (const auto& k : typed) keys.Type(k, kAfterStartUs);
        Run();
        return TraceFrom(kAfterStartUs);
    }
    // Run with the screens recorded.
    void RunRecorded() {
        SetConsolePresenter(&rec);
        Run();
        SetConsolePresenter(nullptr);
    }
    ScreenRecorder rec;
    int ended = -1;
};

TEST_F(MainMenuTest, CommandLineSwitchesPickTheFirstKey) {
    struct Case {
        const char* cmd;
        std::string key;
    } cases[] = {
        {"", ""},          {"/AUTO", "A"},      {"X/12", "1"},       {"/1 /AUTO", "A"}, {"/S /1", "1"},
        {"/2", "2"},       {"/3", "3"},         {"/6", "6"},         {"/S", KeyF3},     {"/4 /5 /7", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstKeyFromCommandLine(c.cmd), c.key) << c.cmd;
}

TEST_F(MainMenuTest, StartUpPortSequence) {
    keys.Type("Q", kAfterStartUs);
    Run();
    const auto& tr = unit().Trace();
    ASSERT_GE(tr.size(), 5u);
    // The unit reset is released first of all.
    EXPECT_TRUE(tr[0].write);
    EXPECT_EQ(tr[0].port, 0x2A4);
    EXPECT_EQ(tr[0].value, 0);
    // Then the genlock identity.
    EXPECT_FALSE(tr[1].write);
    EXPECT_EQ(tr[1].port, 0x303);
    // Then the two auxiliary registers, index before value.
    std::vector<std::pair<int, int>> aux;
    for (const auto& t : tr)
        if (t.write && (t.port == 0x350 || t.port == 0x351)) aux.push_back({t.port, t.value});
    std::vector<std::pair<int, int>> want = {{0x351, 13}, {0x350, 63}, {0x351, 12}, {0x350, 160}};
    EXPECT_EQ(aux, want);
    EXPECT_EQ(unit().aux().regs[13], 63);
    EXPECT_EQ(unit().aux().regs[12], 160);
    EXPECT_EQ(gGlkPresent, 1);
    EXPECT_EQ(gRevG, 0xD5);
    EXPECT_EQ(gEnGxRcfg, 1);
    EXPECT_EQ(ended, 0);
}

TEST_F(MainMenuTest, BannerShowsForOneSecondInWhiteOnGreen) {
    keys.Type("Q", kAfterStartUs);
    RunRecorded();
    const auto* f = rec.FindRow(24, "<F9> for Param Menu  <F8> Reset Menu  <F7> Pic Menu");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.RowText(24).substr(1, 52), " <F9> for Param Menu  <F8> Reset Menu  <F7> Pic Menu");
    EXPECT_EQ(f->con.At(24, 3).fg, 15);
    EXPECT_EQ(f->con.At(24, 3).bg, 2);
    // The next thing shown comes a second later, with the banner gone.
    const ScreenRecorder::Frame* next = &f[1];
    EXPECT_GE(next->us - f->us, 1'000'000u);
    EXPECT_EQ(next->con.RowText(24).substr(0, 79), std::string(79, ' '));
}

TEST_F(MainMenuTest, F7InTheBannerOpensThePicMenuAndStartUpGoesOn) {
    UseScenario(R"({"power_pics": {"all": {"start_on": false}}})");
    keys.Type(KeyF7, 300'000);
    keys.Type(KeyF9);
    keys.Type("4");
    keys.Type("q");
    RunRecorded();
    const auto* menu = rec.FindRow(1, "Test Menu                    Module: *");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->con.RowText(18).substr(0, 42), "<B> Debug GetHexcode         <F9> All  Mod");
    // While the menu was up, each PIC's transmit register got "All ON" with 0V95 three times.
    uint64_t menuEnd = 0;
    for (const auto& f : rec.frames)
        if (f.con.RowText(1).rfind("Test Menu", 0) == 0) menuEnd = f.us;
    std::array<int, 8> sent{};
    int index[2] = {-1, -1};
    for (const auto& t : unit().Trace()) {
        if (t.timeUs > menuEnd || !t.write || t.port < 0x310 || t.port > 0x313) continue;
        const int b = (t.port - 0x310) >> 1;
        if (t.port & 1)
            index[b] = t.value;
        else if (index[b] >= 0x20 && index[b] < 0x30 && (index[b] & 3) == 0 && t.value == 0x3F)
            ++sent[4 * b + ((index[b] - 0x20) >> 2)];
    }
    for (int m = 0; m < 8; ++m) EXPECT_EQ(sent[m], 3) << m;
    EXPECT_EQ(ended, -1);
    EXPECT_EQ(Row(14).substr(2, 14), "0 Tst ZJ TSD  ");
}

// F8 in the banner opens the reset menu before anything is detected, on a unit whose modules
// are still switched off: no module is active, and none is asked. The power loop (1) takes its
// reference identity from the first module it reads once its turn has detected them, so that
// healthy modules never stop it as different; the PLL loop's video monitor shows module A's
// board as skipped (S) rather than ask a module that is not there. A healthy unit says nothing.
TEST_F(MainMenuTest, F8InTheBannerAsksNoModuleBeforeTheyAreDetected) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, uint64_t>> keys; // after F8, each at its time from the start
        const char* shown;                                  // a row some screen showed
    } const cases[] = {
        // The set check stops both turns (nothing was active when the loop began): a key
        // goes on after the first, Q at the second ends the loop after its turn.
        {"power loop", {{"1", 400'000}, {" ", 20'000'000}, {"Q", 100'000'000}}, "Nit: 2"},
        {"PLL loop's S", {{"4", 400'000}, {"S", 1'000'000}, {" ", 1'500'000}, {"Q", 2'000'000}},
         "Module A: Skipped / No Tqva Board Detected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseScenario(R"({"power_pics": {"all": {"start_on": false}}})");
        gModAct = 0; // as the program starts
        keys.Clear();
        rec.frames.clear();
        ended = -1;
        const uint64_t t0 = NowUs();
        keys.Type(KeyF8, t0 + 300'000);
        for (const auto& [k, at] : c.keys) keys.Type(k, t0 + at);
        keys.Type("Q", t0 + 150'000'000); // leaves the reset menu: start-up goes on
        keys.Type("Q", t0 + 250'000'000); // ends the program at the main menu
        RunRecorded();
        EXPECT_EQ(rec.Errors(), std::vector<std::string>{});
        EXPECT_TRUE(rec.Anywhere(c.shown));
        // A loop that stopped for an identity it took as different would have taken the keys
        // meant for the menus after it.
        EXPECT_EQ(ended, 0);
    }
}

TEST_F(MainMenuTest, KeyInTheFirstMomentWaitsForTheBanner) {
    // The genlock board needs 400 ms after the reset release; F7 comes long before.
    UseScenario(R"({"genlock": {"reset_busy_ms": 400}})");
    keys.Type(KeyF7, 50'000);
    keys.Type("q", 3'000'000); // leaves the PIC menu
    keys.Type("Q", kAfterStartUs);
    RunRecorded();
    EXPECT_EQ(rec.FindRow(24, "not supported"), nullptr);
    EXPECT_EQ(gRevG, 0xD5);
    EXPECT_NE(rec.FindRow(1, "Test Menu"), nullptr);
    // Start-up went on to the main menu, which the last key left.
    EXPECT_NE(rec.FindRow(14, "Tst ZJ TSD"), nullptr);
    EXPECT_EQ(ended, 0);
}

TEST_F(MainMenuTest, KeyDuringBannerCutsItShort) {
    keys.Type("x", 300'000);
    // Started this early, the history is not ready within its waits: its message.
    keys.Type(" ", 9'000'000);
    keys.Type("Q", kAfterStartUs);
    RunRecorded();
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"T9b_WaitTempHistDat - ErPat=00000000 NotRdyPat=11111111"});
    const auto* f = rec.FindRow(24, "<F9> for Param Menu");
    ASSERT_NE(f, nullptr);
    EXPECT_LT(f[1].us - f->us, 400'000u);
    EXPECT_EQ(ended, 0);
}

TEST_F(MainMenuTest, MissingConfigDirectoryFallsBackToTheProgramDirectory) {
    gParamPth = "/nonexistent/K7QConfig";
    // The program directory has configuration files of its own here, so the run reaches
    // Q without the "does not exist" messages of missing ones.
    for (const auto& f : std::filesystem::directory_iterator(cfgDir))
        std::filesystem::copy_file(f.path(), progDir / f.path().filename());
    // A hot key pressed during the banner is taken by the notice's key read and lost.
    keys.Type(KeyF9, 500'000);
    keys.Type("Q", kAfterStartUs);
    RunRecorded();
    const std::string notice = "/nonexistent/K7QConfig Path Not Found -> Exe Path used";
    const auto* f = rec.FindRow(24, notice);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.At(24, 3).fg, 15);
    EXPECT_EQ(f->con.At(24, 3).bg, 4);
    // Shown for the whole second, though a key was waiting.
    EXPECT_GE(f[1].us - f->us, 1'000'000u);
    EXPECT_EQ(gParamPth, progDir.string());
    EXPECT_EQ(ended, 0);
}

TEST_F(MainMenuTest, RelativeConfigDirectoryIsTakenFromWhereTheProgramWasStarted) {
    // Started from the fixture's directory, which holds K7QConfig; the program directory,
    // current once the program runs, does not.
    ::setenv("K7Q_CONFIG", "K7QConfig", 1);
    SetConsolePresenter(&rec);
    keys.Type("Q", kAfterStartUs);
    try {
        ProgramMain("");
    } catch (const ProgramEnded& e) {
        ended = e.code;
    }
    SetConsolePresenter(nullptr);
    EXPECT_EQ(rec.FindRow(24, "Path Not Found"), nullptr);
    EXPECT_EQ(gParamPth, (tmp / "K7QConfig").string());
    EXPECT_EQ(ended, 0);
}

TEST_F(MainMenuTest, MenuRowsHotKeysAndFrame) {
    Run();
    const char* rows[9] = {
        "  0 Tst ZJ TSD   - PMA Menu     R Reset Menu                  F1 Temp 2048x  ",
        "  1 Tst ZJ 3G    ! Beep Mode    P Video Std                   F2 Generic T9b ",
        "  2 Tst ZJ 6G    ? DisVar       M Menu Mt9B                   F3 Tst SFP Adp ",
        "  3 Tst ZJ 12G   * Upd QZ27T    A AutoTst 6G                  F4             ",
        "  4 T9B PC       K ChkLnk       S TQVA Menu                   F5             ",
        "  5 Tst ZJ xG    T Temp         E Burn Temp EEPR              F6             ",
        "  6 Tst ZJ OMB   U Upd DEFAULT  F Log Temp in File            F7             ",
        "  7 Test Point                                                F8             ",
        "  8 Tst Cod Lnk                                               F9 Param Menu  ",
    };
    for (int i = 0; i < 9; ++i) {
        std::string row = Row(14 + i);
        EXPECT_EQ(row.substr(1, 76), std::string(rows[i]).substr(1, 76)) << "row " << 14 + i;
        EXPECT_EQ(row[0], '\xB3');
        EXPECT_EQ(row[79], '\xB3');
    }
    // Hot keys in yellow on black; the fourth mask column stays as printed.
    for (int col : {3, 18, 33, 63, 64}) {
        EXPECT_EQ(CellAt(14, col).fg, 14) << col;
        EXPECT_EQ(CellAt(14, col).bg, 0) << col;
    }
    EXPECT_EQ(CellAt(21, 18).fg, 7); // blank in the mask: not highlighted
    EXPECT_EQ(CellAt(14, 48).fg, 7);
    EXPECT_EQ(CellAt(14, 4).fg, 7);
    // Exactly the key in front of each label is yellow: the label's first word.
    std::set<LegendCell> keyCells;
    for (int r = 14; r <= 22; ++r)
        for (int col : {3, 18, 33, 63})
            for (int c = col; Row(r)[c - 1] != ' '; ++c) keyCells.insert({r, c});
    EXPECT_EQ(LegendMismatch(Con(), YellowCells(Con(), 14, 22), keyCells), "");
    // The frame hangs from the header's frame on row 13 and closes on row 23.
    EXPECT_EQ(Row(13), "\xC3" + std::string(78, '\xC4') + "\xB4");
    EXPECT_EQ(Row(23), "\xC0" + std::string(78, '\xC4') + "\xD9");
    EXPECT_EQ(CsrLin(), 24);
    EXPECT_EQ(Pos(), 1);
}

TEST_F(MainMenuTest, KeysOfLaterScreensOnlyRedraw) {
    // F4 to F8, upper-case B and keys in no row reach no hardware: each pass only reads
    // the header's three genlock registers.
    const std::vector<std::string> keyList = {KeyF4, KeyF5, KeyF6, KeyF7, KeyF8, "B", "W", KeyEsc, KeyUp};
    const auto after = AfterKeys(keyList);
    EXPECT_EQ(after.size(), 6u * keyList.size());
    for (const auto& t : after) {
        EXPECT_TRUE(t.port == 0x300 || t.port == 0x301) << std::hex << t.port;
        EXPECT_FALSE(t.write && t.port == 0x300);
    }
    EXPECT_EQ(Row(14).substr(2, 14), "0 Tst ZJ TSD  ");
}

TEST_F(MainMenuTest, LowerCaseBRedetectsWithEverySlotMaskedOut) {
    const auto after = AfterKeys({"b"});
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0].port, 0x303);
    // gModAct stays 0 until the next detection; the header shows no module.
    EXPECT_EQ(gModAct, 0);
    EXPECT_EQ(gModDetected, 0xFF);
    EXPECT_EQ(Row(2).substr(2, 4), "V:18");
}

TEST_F(MainMenuTest, GRechecksTheGenlockAndReinitialisesWithoutDetection) {
    const auto after = AfterKeys({"G"});
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0].port, 0x303);
    // No base-board identity was read again (index 0 of board 1 selected for a read).
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_FALSE(after[i - 1].write && after[i - 1].port == 0x311 && after[i - 1].value == 0 &&
                     !after[i].write && after[i].port == 0x310);
    EXPECT_EQ(gModAct, 0xFF);
    EXPECT_EQ(gCurRbf, "QZ27T_Sys.rbf");
}

TEST_F(MainMenuTest, SpaceReleasesResetAndRedetectsWithTheDetectionScreen) {
    keys.Type(" ", kAfterStartUs);
    keys.Type("x", kAfterStartUs); // answers the detection screen
    RunRecorded();
    auto after = TraceFrom(kAfterStartUs);
    ASSERT_GE(after.size(), 2u);
    EXPECT_TRUE(after[0].write);
    EXPECT_EQ(after[0].port, 0x2A4);
    EXPECT_EQ(after[1].port, 0x303);
    // The mailbox caches were forgotten: the access type is written again.
    bool accessTypeWritten = false;
    for (size_t i = 1; i < after.size(); ++i)
        accessTypeWritten = accessTypeWritten || (after[i - 1].write && after[i - 1].port == 0x31F &&
                                                  after[i - 1].value == 15 && after[i].port == 0x31E);
    EXPECT_TRUE(accessTypeWritten);
    EXPECT_NE(rec.FindRow(1, "Hardware detect:"), nullptr);
    EXPECT_EQ(ended, -1);
}

TEST_F(MainMenuTest, PChangesTheStandardAndSetsUpEveryModule) {
    keys.Type("p", kAfterStartUs);
    keys.Type("3", kAfterStartUs); // 1080i 50, UHD mode kept
    keys.Type("G", kAfterStartUs); // register 11, transceivers and generators
    keys.Type("Q", kAfterStartUs);
    RunRecorded();
    EXPECT_NE(rec.FindRow(1, "T9B Base Glk"), nullptr);
    EXPECT_EQ(unit().genlock().regs[8], 0x13);
    EXPECT_EQ(gOutStd, 0x13);
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(unit().module(s).regs.Peek(0x1804, 1), 0x13u) << s;
        EXPECT_EQ(unit().module(s).regs.Peek(0x1840, 4), 2u * 2640 + 64) << s;
    }
    // Back in the main menu, the header shows the new standard.
    EXPECT_NE(Row(2).find("1080i-50 Glk:"), std::string::npos);
    EXPECT_EQ(ended, -1);
}

TEST_F(MainMenuTest, BeepModeToggles) {
    keys.Type("!", kAfterStartUs);
    Run();
    EXPECT_EQ(gBeepMode, 0);
}

TEST_F(MainMenuTest, SlashShowsTheActiveModuleMask) {
    UseScenario(R"({"power_pics": {"slots": {"4": {"silent": true}, "6": {"silent": true}}}})");
    gModAct = 0; // the program starts knowing no module: slots 4 and 6 are empty to it
    keys.Type("/", kAfterStartUs);
    Run(); // ends in the "Press any key" wait
    bool shown = false;
    for (int r = 1; r <= 25; ++r) shown = shown || Row(r).rfind("AF", 0) == 0;
    EXPECT_TRUE(shown);
    EXPECT_NE(Row(23).find("Press any key to continue"), std::string::npos);
}

TEST_F(MainMenuTest, QuestionMarkRunsTheMailboxTimingCheck) {
    // Start-up's temperature history polls every slot and leaves the last one selected.
    auto& mod = unit().module(7);
    mod.regs.Poke(0x4000, 0x600DF00D);
    std::vector<uint32_t> written;
    mod.regs.AddHandler(0x4000, 0x4003, nullptr, [&](uint32_t, uint32_t v, int) { written.push_back(v); });
    keys.Type("?", kAfterStartUs);
    Run(); // ends in its "Press any key" wait
    int r = 1;
    while (r <= 25 && Row(r).rfind("VRd32", 0) != 0) ++r;
    ASSERT_LE(r, 23);
    EXPECT_EQ(Row(r).substr(0, 16), "VRd32" + std::string(10, ' ') + "0");
    EXPECT_EQ(Row(r + 2).substr(0, 16), "VWr32" + std::string(10, ' ') + "0");
    // 1001 reads of the selected module's register, then 1001 writes of the value read.
    int reads = 0;
    for (const auto& c : mod.log) reads += c.cmd == 0x14 && c.addr == 0x4000;
    EXPECT_EQ(reads, 1001);
    EXPECT_EQ(written, std::vector<uint32_t>(1001, 0x600DF00D));
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(row).find("ACK"), std::string::npos) << row;
}

TEST_F(MainMenuTest, TestPointAsksForTheRegisterValueAndChannel) {
    keys.Type("7", kAfterStartUs);
    keys.TypeText("12\r3\r", kAfterStartUs);
    keys.Type("7", kAfterStartUs);
    keys.TypeText("4", kAfterStartUs);
    Run(); // ends while the second "tp" is being typed
    EXPECT_EQ(Row(24).substr(0, 5), "tp? 4");
    EXPECT_EQ(unit().module(0).regs.Peek(0x1004), 12u);
}

TEST_F(MainMenuTest, KeyFourOpensTheTestScreenWithHostAccess) {
    keys.Type("4", kAfterStartUs);
    keys.Type("q", kAfterStartUs);
    RunRecorded();
    const auto* f = rec.FindRow(4, "  <G>  Genlock         <7> Tst HPS LW        <4> QZ27T PSU on + run");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.RowText(9).substr(66, 2), " 1");
    EXPECT_EQ(gDprAccType, 0); // switched off again when the screen returned
}

TEST_F(MainMenuTest, QuitEndsWithCodeZero) {
    keys.Type("q", kAfterStartUs);
    Run();
    EXPECT_EQ(ended, 0);
}

} // namespace
} // namespace k7q::test

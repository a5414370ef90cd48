#include "ifboard/tqvamenu.h"

#include "menu_fixture.h"
#include "shell/mainmenu.h"
#include "sim/ifpic.h"

#include <string>
#include <vector>

namespace k7q::test {
namespace {

class TqvaMenuTest : public IfMenuTest {
protected:
    void Run() { RunScreen(Tqva_Menu); }
    // Runs the menu, which must return on the keys given.
    void RunToEnd() {
        try {
            Tqva_Menu();
        } catch (const NoMoreKeys&) {
            ADD_FAILURE() << "the menu was still waiting for keys";
        }
        rec.Finish();
    }
    // The configuration bytes sent with command 1, in order.
    std::vector<int> IoCfgSent(int slot) {
        std::vector<int> v;
        for (const auto& d : Frames(slot, 1)) v.push_back(d.at(0));
        return v;
    }
};

TEST_F(TqvaMenuTest, MenuShowsItsLegendChannelAndModule) {
    gTqvaCh = 1;
    keys.Type(KeyF3);
    Run();
    EXPECT_EQ(Row(1).substr(0, 13), "Menu TQVA    ");
    EXPECT_EQ(Row(5), " < > Tqva Status            <N> gTqvaCh: 0x01");
    EXPECT_EQ(Row(13), " <C> Config 4Ch             <2> Config 2");
    EXPECT_EQ(Cols(1, 60, 75), "<F1-F8> Module:3");
    EXPECT_EQ(gCurMod, 2);

    // N asks for the UART; the menu shows what was typed.
    keys.Type("n");
    Line("3");
    Run();
    EXPECT_EQ(gTqvaCh, 3);
    EXPECT_EQ(Row(5).substr(28), "<N> gTqvaCh: 0x03");

    Select(-1);
    keys.Type("2");
    Run();
    EXPECT_EQ(Cols(1, 60, 75), "<F1-F8> Module:*");
}

// The board's own screen by the type its PIC reports; types no screen serves show what the
// detection found and wait for a key.
TEST_F(TqvaMenuTest, StarOpensTheScreenOfTheBoardType) {
    for (int type : {0, 1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(type);
        Use(R"({"ifboards": {"slots": {"1": {"family": "TQVA", "type": )" + std::to_string(type) + "}}}}");
        Select(1);
        rec.frames.clear();
        keys.Type("*");
        Run();
        const bool io = type <= 1, other = type == 7;
        EXPECT_EQ(Shown(1, "T9B_6J/6N       d_tqva=00"), io);
        EXPECT_EQ(Shown(1, " Board detected RCmd"), other);
        if (io) {
            EXPECT_TRUE(Shown(4, type == 0 ? " 6J_A1     Comp=20" : " T01_A1    Comp=20"));
        }
        if (other) {
            EXPECT_TRUE(Shown(2, " T07_A1    Comp=20  BootLdr=03  FWRev=01.05"));
            EXPECT_EQ(Row(4), "Press any key to continue");
        }
    }
}

// A board that does not answer has no screen to open: it is named once, and no screen of what
// its detection could not read is shown.
TEST_F(TqvaMenuTest, StarNamesABoardThatDoesNotAnswer) {
    Use(R"({"ifboards": {"slots": {"1": {"family": "TQVA", "type": 6, "silent": true}}}})");
    Select(1);
    rec.frames.clear();
    keys.Type("*");
    keys.Type(" "); // the board's message
    Run();
    const std::vector<std::string> said = rec.Errors();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said.front().find("Board B"), std::string::npos) << said.front();
    EXPECT_FALSE(rec.Anywhere("Press any key to continue"));
}

TEST_F(TqvaMenuTest, StatusListsTheActiveSlotsAndBringsBoardsBackToRegularMode) {
    Use(R"({"ifboards": {"slots": {"2": {"fitted": false}, "5": {"state": "debug320"}}}})");
    Select(0, 0b10100101); // slots 0, 2, 5 and 7
    keys.Type(" ");
    Run();
    EXPECT_EQ(Row(1), "Tqva Board Type (Return in Regular Mode)");
    EXPECT_EQ(CellAt(1, 1).fg, 15);
    EXPECT_EQ(Row(4).substr(0, 10), " T9B-1 A: ");
    EXPECT_EQ(CellAt(4, 11).fg, 10);
    EXPECT_EQ(Row(5), " T9B-1 C: No Tqva Board Detected");
    EXPECT_EQ(CellAt(5, 11).fg, 14);
    EXPECT_EQ(Row(6).substr(0, 10), " T9B-2 B: ");
    EXPECT_EQ(Row(7).substr(0, 10), " T9B-2 D: ");
    EXPECT_NE(Row(7).find("T02R01C00L03_0102"), std::string::npos) << Row(7);
    EXPECT_EQ(Row(8), "");
    EXPECT_EQ(Pic(5).mode, sim::IfPic::Mode::App);
    EXPECT_FALSE(Pic(5).fast);
    // The slots were selected in turn and the last one stays.
    EXPECT_EQ(gCurMod, 7);

    // A sister-board route lists one line for the current module.
    rec.frames.clear();
    gTqvaCh = 2;
    keys.Type(" ");
    Run();
    EXPECT_TRUE(Shown(4, " J2FS: "));
    EXPECT_EQ(rec.FindRow(5, "T9B-"), nullptr);
}

// The status list meets every board: one in its boot loader is said once and its line drawn in
// yellow, never as a running board's.
TEST_F(TqvaMenuTest, StatusSaysABoardInItsBootLoaderAndNeverListsItAsRunning) {
    Use(R"({"ifboards": {"slots": {"5": {"state": "boot"}}}})");
    Select(0, 0b00100001); // slots 0 and 5
    keys.Type(" ");
    keys.Type(" "); // the board's message
    Run();
    EXPECT_EQ(rec.Errors(),
              std::vector<std::string>{"Board F stays in its boot loader: reset the unit or switch module F off/on"});
    EXPECT_EQ(Row(4).substr(0, 10), " T9B-1 A: ");
    EXPECT_EQ(CellAt(4, 11).fg, 10);
    EXPECT_EQ(Row(5).substr(0, 10), " T9B-2 B: ");
    EXPECT_EQ(CellAt(5, 11).fg, 14) << Row(5);
}

// The pattern's first character is channel 3's play flag; only bit 0 of a digit counts.
TEST_F(TqvaMenuTest, FourChannelConfigurationTakesThePlayPatternFromTheRight) {
    struct Case {
        const char* pattern;
        std::array<int, 4> play; // channels 0-3
        const char* printed;
    } cases[] = {{"1000", {0, 0, 0, 1}, " 1             0             0             0"},
                 {"", {1, 1, 1, 1}, " 1             1             1             1"},
                 {"01x", {0, 0, 1, 0}, " 0             1             0             0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        Use("{}");
        rec.frames.clear();
        keys.Type("c");
        Line("3");
        Line(c.pattern);
        Run();
        // The prompts start on row 22; "Press any key" scrolls the screen by two rows.
        EXPECT_EQ(Row(20), RTrim(std::string("Bidir mode pattern [1111]? ") + c.pattern));
        EXPECT_EQ(Row(21), c.printed);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(Pic(0).chRx[k], 3 | c.play[k] << 7) << k;
            EXPECT_EQ(Pic(0).chTx[k], 3) << k;
        }
        EXPECT_TRUE(Errors().empty());
    }
    // A play flag is one bit, and the board has four channels: a digit above 1 (never cut to
    // its low bit) or one for a fifth channel is refused, and no channel is configured.
    for (const char* pattern : {"2113", "11111"}) {
        SCOPED_TRACE(pattern);
        Use("{}");
        rec.frames.clear();
        keys.Type("c");
        Line("3");
        Line(pattern);
        AnswerErrors(1);
        Run();
        EXPECT_EQ(Errors(),
                  std::vector<std::string>{std::string("Number out of range, not taken: ") + pattern});
        for (int k = 0; k < 4; ++k) EXPECT_FALSE(Pic(0).chSet[k]) << k;
    }
}

TEST_F(TqvaMenuTest, KeyOneSetsEveryChannelTo10GDisabledAndPlaying) {
    keys.Type("1");
    Run();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Pic(0).chRx[k], 0x95) << k;
        EXPECT_EQ(Pic(0).chTx[k], 0x15) << k;
    }
    EXPECT_TRUE(rec.FindRow(22, "<1>") || rec.FindRow(21, "<1>"));
}

TEST_F(TqvaMenuTest, IoScreenSendsTheConfigurationByteOfEachKey) {
    struct Case {
        std::vector<std::string> keys;
        std::vector<int> sent;
    } cases[] = {{{"P", "2"}, {0x0F, 0xDF}},
                 {{"r", "s"}, {0x00, 0xF0}},
                 {{"P", "I", "3C\r", "H"}, {0x0F, 0x3C, 0x0F}},
                 {{"1", "3", "4"}, {0xE0, 0xB0, 0x70}},
                 {{KeyF2, KeyF1, "Z"}, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.front());
        Select(0);
        Sent(0);
        for (const auto& k : c.keys) Keys(k);
        RunScreen(Tqva_IoCfgMenu);
        EXPECT_EQ(IoCfgSent(0), c.sent);
        if (!c.sent.empty()) {
            EXPECT_EQ(Pic(0).ioCfg, c.sent.back());
        }
    }
    EXPECT_EQ(gCurMod, 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TqvaMenuTest, IoScreenShowsTheByteTheOutputsAndTheNibble) {
    Use(R"({"ifboards": {"slots": {"0": {"family": "TQVA", "type": 0}}}})");
    keys.Type("P");
    keys.Type("2");
    RunScreen(Tqva_IoCfgMenu);
    EXPECT_EQ(Row(1), "T9B_6J/6N       d_tqva=DF" + std::string(34, ' ') + "<F1-F8> Module:1");
    EXPECT_EQ(Row(4), " 6J_A1     Comp=20  BootLdr=03  FWRev=01.05");
    EXPECT_EQ(Row(6), " <1> OUT1 SD");
    EXPECT_EQ(Row(7), " <2> OUT2 HD");
    EXPECT_EQ(Row(9), " <4> OUT4 SD");
    EXPECT_EQ(Row(12), " <S> OUTX SDTV             <P> PLAY        15");
}

// The broadcast selection cannot talk to one board: the screen keys take the first slot.
TEST_F(TqvaMenuTest, BoardKeysOnTheBroadcastSelectionUseTheFirstActiveSlot) {
    Select(-1, 0b00001100);
    keys.Type("F");
    keys.Type("S");
    keys.Type("Q");
    Run();
    EXPECT_EQ(Pic(2).ioCfg, 0xF0);
    EXPECT_EQ(Pic(0).ioCfg, 0);
    EXPECT_EQ(Pic(3).ioCfg, 0);
}

// Leaving the menu brings every active board back to its application at 115200 baud and
// leaves the last active slot selected.
TEST_F(TqvaMenuTest, LeavingRedetectsEveryActiveBoard) {
    Use(R"({"ifboards": {"slots": {"1": {"state": "debug320"}, "3": {"state": "debug115"},
                                   "6": {"state": "debug320"}}}})");
    Select(0, 0b00001011);
    keys.Type(KeyEsc);
    RunToEnd();
    EXPECT_EQ(Pic(1).mode, sim::IfPic::Mode::App);
    EXPECT_EQ(Pic(3).mode, sim::IfPic::Mode::App);
    EXPECT_EQ(Pic(6).mode, sim::IfPic::Mode::Debug); // not an active slot
    // The last slot tried (7) is not active: the selection wraps to the first active one.
    EXPECT_EQ(gCurMod, 0);
}

TEST_F(TqvaMenuTest, LoopTestRunsUntilAKey) {
    keys.Type("L");
    keys.Type("x", 2'000'000);
    keys.Type("Q", 2'000'000);
    RunToEnd(); // the x ended the loop and was dropped, Q left the menu
    const auto* f = rec.FindRow(1, "Loop Test serial link on Module A");
    ASSERT_NE(f, nullptr);
    const auto* last = &rec.frames.front();
    for (const auto& fr : rec.frames)
        if (fr.con.RowText(1).find("Loop Test") == 0) last = &fr;
    EXPECT_GT(std::stoi(last->con.RowText(1).substr(70)), 1);
    EXPECT_NE(last->con.RowText(3).find("Error"), std::string::npos) << last->con.RowText(3);
}

TEST_F(TqvaMenuTest, OtherToolsOfTheMenuOpen) {
    struct Case {
        std::string key;
        int row;
        const char* title;
    } cases[] = {{"U", 1, "Menu TQVA UART"}, {"O", 1, "Bootloader Menu"}, {"X", 1, "Check TQVA link"}};
    InstallPicDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        rec.frames.clear();
        keys.Type(c.key);
        keys.Type("x", NowUs() + 500'000); // the link check runs until a key
        Run();
        EXPECT_TRUE(Shown(c.row, c.title));
    }
}

// The test screen's key I, reached from the main menu: the IO screen of a type-0 board.
TEST_F(TqvaMenuTest, MainMenuTestScreenKeyIReachesTheIoScreen) {
    Use(R"({"ifboards": {"slots": {"0": {"family": "TQVA", "type": 0}}}})");
    constexpr uint64_t kAfterStart = 10'000'000;
    for (const std::string& k : {std::string("4"), std::string("I"), KeyF1, std::string("*"), std::string("P"),
                                  std::string("2"), std::string("Q"), std::string("Q")})
        keys.Type(k, kAfterStart);
    try {
        MainMenu("");
    } catch (const NoMoreKeys&) {
    } catch (const ProgramEnded&) {
    }
    EXPECT_TRUE(Shown(1, "Menu TQVA"));
    EXPECT_TRUE(Shown(1, "T9B_6J/6N       d_tqva=DF"));
    EXPECT_EQ(Pic(0).ioCfg, 0xDF);
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
}

} // namespace
} // namespace k7q::test

#include "ifboard/zqvatop.h"

#include "menu_fixture.h"
#include "support/actionmsgs.h"
#include "shell/mainmenu.h"
#include "sim/ifpic.h"
#include "sim/modgen.h"
#include "sim/unit.h"
#include "support/legend.h"

#include <string>
#include <vector>

namespace k7q::test {
namespace {

class ZqvaTopTest : public IfMenuTest {
protected:
    void SetUp() override {
        IfMenuTest::SetUp();
        InstallPicDir();
    }
    void Run() {
        RunScreen([&] { Zqva_TopMenu(sx); });
    }
    int ChConfFrames(int slot) { return static_cast<int>(Frames(slot, 16).size()); }
    int sx = 0;
};

TEST_F(ZqvaTopTest, ScreenShowsTheLegendAndTheLiveValues) {
    gSfpTstLoop = -1;
    keys.Type(" ");
    Run();
    EXPECT_EQ(Row(1).substr(0, 13), "ZQVA Top Menu");
    EXPECT_EQ(CellAt(1, 1).fg, 15);
    EXPECT_EQ(Row(2), "--------------");
    EXPECT_EQ(Cols(1, 20, 25), "Sx_Gp:");
    EXPECT_EQ(Row(4), " <X> Sx value: 0x0000                  <F1-F8> T9bMod      <sF4> T9b SfpPT: FFF");
    ExpectTexts({{6, 16, "Latest"}, {9, 30, "3FF"}, {10, 30, "1"}, {17, 14, "T9bTqva_Pic.dat"}});
    EXPECT_EQ(Row(16), " <?> Check TQVA PIC List               <2> Sel Cfg T9B AllModule Ch12");
    EXPECT_EQ(CellAt(4, 16).fg, 10);
    // Hot keys in yellow, the legend text in grey.
    for (auto [row, col] : {std::pair{4, 3}, {17, 3}, {8, 63}, {4, 43}, {17, 41}}) EXPECT_EQ(CellAt(row, col).fg, 14);
    EXPECT_EQ(CellAt(4, 6).fg, 7);
    EXPECT_EQ(CellAt(9, 41).fg, 7); // a blank in the mask leaves its row alone
    EXPECT_EQ(LegendMismatch(Con(), YellowCells(Con(), 4, 17), KeyNameCells(Con(), 4, 17, true)), "");
}

// The keys that only change what the menu shows: each case from a fresh entry.
TEST_F(ZqvaTopTest, TargetModeListAndFlagKeys) {
    struct Case {
        std::vector<std::string> keys;
        int row, col;
        std::string shown;
    } cases[] = {
        {{KeyF3}, 4, 16, "0x0200"},
        {{KeyF8, KeyF1}, 4, 16, "0x0000"},
        {{KeyShF1}, 4, 16, "0x0000"}, // the sister board is absent: back to board kind 0
        {{"X", "305\r"}, 4, 16, "0x0300"},
        {{"m"}, 6, 16, "Default        "},
        {{"M", "M"}, 6, 16, "Latest Released"},
        {{"M", "M", "M"}, 6, 16, "Latest         "},
        {{"P", "F0\r"}, 9, 30, "0F0"},
        {{"e"}, 10, 30, "0"},
        {{"E", "r"}, 10, 30, "1"},
        {{"t"}, 17, 14, "T9bTqva_Pic_Tst.dat"},
        {{"T", "T"}, 17, 14, "T9bTqva_Pic.dat    "},
    };
    // Both list names (the test list is shipped), and one more, name a list that exists.
    ASSERT_TRUE(std::filesystem::exists(progDir / "PIC" / "T9bTqva_Pic_Tst.dat"));
    std::filesystem::copy_file(progDir / "PIC" / "T9bTqva_Pic.dat", progDir / "PIC" / "Other.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.front() + std::to_string(c.keys.size()));
        IniGlobalVar();
        int s = 0;
        QZ27x_IniRegMap(s);
        Ready();
        sx = 0;
        for (const auto& k : c.keys) Keys(k);
        Run();
        EXPECT_EQ(Cols(c.row, c.col, c.col + static_cast<int>(c.shown.size()) - 1), c.shown);
        EXPECT_TRUE(Errors().empty()) << Errors().front();
    }
    // Another list name becomes the shipped one.
    gPicLstFin = "Other.dat";
    keys.Type("T");
    Run();
    EXPECT_EQ(gPicLstFin, "T9bTqva_Pic.dat");
}

TEST_F(ZqvaTopTest, EveryVisitFromTheMainMenuStartsOnSlotZero) {
    constexpr uint64_t kAfterStart = 10'000'000;
    for (const auto& k : {std::string("S"), KeyF4, std::string("Q"), std::string("s")})
        keys.Type(k, kAfterStart);
    try {
        MainMenu("");
    } catch (const NoMoreKeys&) {
    } catch (const ProgramEnded&) {
    }
    const auto* first = rec.FindRow(4, "0x0300");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Row(1).substr(0, 13), "ZQVA Top Menu");
    EXPECT_EQ(Cols(4, 16, 21), "0x0000");
}

TEST_F(ZqvaTopTest, ShiftF4TogglesThePassThroughOnEveryActiveModule) {
    Select(0, 0b01000011);
    gSfpTstLoop = -1;
    struct Step {
        int loop;
    } steps[] = {{0}, {3}, {0}};
    for (const auto& st : steps) {
        keys.Type(KeyShF4);
        Run();
        EXPECT_EQ(gSfpTstLoop, st.loop);
        EXPECT_EQ(Cols(4, 77, 79), "00" + std::to_string(st.loop));
        for (int m : {0, 1, 6}) {
            EXPECT_EQ(unit().module(m).regs.Peek(0x1034, 1), static_cast<uint32_t>(st.loop)) << m;
            EXPECT_EQ(unit().gen(m).window[62], static_cast<uint32_t>(st.loop)) << m;
        }
        EXPECT_EQ(unit().gen(2).window[62], 0u); // not active
    }
}

TEST_F(ZqvaTopTest, AllModuleConfigurationPlaysWhereThePatternSaysSo) {
    // A: force, enable, mode, play; a: mode and play only; 2: two channels.
    struct Case {
        std::string key;
        std::vector<std::string> lines;
        int mode, force, enabled, play, channels;
    } cases[] = {
        {"A", {"", "", "5", "0F"}, 5, 0, 0xFF, 0x0F, 4},
        {"A", {"1", "3C", "", ""}, 3, 1, 0x3C, 0xFF, 4},
        {"a", {"", "&D240"}, 3, 0, 0xFF, 0xF0, 4},
        {"2", {"6", "81"}, 6, 0, 0xFF, 0x81, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + c.lines.front());
        Use("{}");
        keys.Type(c.key);
        for (const auto& l : c.lines) Line(l);
        Run();
        for (int m = 0; m < 8; ++m) {
            const bool on = c.enabled >> m & 1;
            const int rx = c.mode | (c.force << 6) | (c.play >> m & 1 ? 0x80 : 0);
            for (int k = 0; k < 4; ++k) {
                const bool set = on && k < c.channels;
                EXPECT_EQ(Pic(m).chSet[k], set) << m << "/" << k;
                if (set) {
                    EXPECT_EQ(Pic(m).chRx[k], rx) << m << "/" << k;
                    EXPECT_EQ(Pic(m).chTx[k], c.mode) << m << "/" << k;
                }
            }
        }
        EXPECT_TRUE(Errors().empty());
    }
}

TEST_F(ZqvaTopTest, BoardConfigurationOfTheCurrentTarget) {
    struct Case {
        std::string key;
        std::vector<std::string> lines;
        std::array<int, 4> rx, tx;
    } cases[] = {
        {"C", {"5", "3", "C", "5"}, {0x95, 0x15, 0x85, 0x05}, {0x05, 0x05, 0x15, 0x15}},
        {"c", {"2", "A"}, {0x02, 0x82, 0x02, 0x82}, {0x02, 0x02, 0x02, 0x02}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Use("{}");
        keys.Type(KeyF3);
        keys.Type(c.key);
        for (const auto& l : c.lines) Line(l);
        Run();
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(Pic(2).chRx[k], c.rx[k]) << k;
            EXPECT_EQ(Pic(2).chTx[k], c.tx[k]) << k;
        }
        EXPECT_FALSE(Pic(0).chSet[0]);
        EXPECT_TRUE(Shown(20, " Rx/Tx mode 0=A 1=SD 2=1G5 3=3G 4=6G 5=10G 6=12G 7=12G5? "));
    }
}

// No board answers: its own name on the message line for one second, nothing configured,
// no question asked. The sister board of H is never fitted here: its link refuses the
// word with its own messages first, and the target H borrowed is given back.
TEST_F(ZqvaTopTest, BoardConfigurationWithoutABoardShowsTheOneSecondLine) {
    Use(R"({"ifboards": {"slots": {"0": {"fitted": false}}}})");
    for (const std::string k : {"C", "h"}) {
        SCOPED_TRACE(k);
        rec.frames.clear();
        Sent(0);
        keys.Type(k);
        for (int i = 0; i < 40; ++i) keys.Type(" ");
        Run();
        if (k == "h") {
            // The sister board's word reaches no UART: said once, not by every detection step,
            // and not followed by the absence of a board that was never asked.
            EXPECT_EQ(Errors(), std::vector<std::string>{"Zqva_DetectBrd - Invalid value for Sx: 0x1001"});
        } else {
            EXPECT_EQ(Errors(), std::vector<std::string>{"No Tqva Board Detected - Board A"});
            uint64_t from = 0, to = 0;
            for (const auto& f : rec.frames) {
                const bool on = f.con.RowText(24).find("No Tqva Board Detected") != std::string::npos;
                if (on && from == 0) from = f.us;
                if (!on && from != 0 && to == 0) to = f.us;
            }
            EXPECT_GE(to - from, 1'000'000u);
            EXPECT_LT(to - from, 1'100'000u);
        }
        EXPECT_EQ(rec.FindRow(20, "Rx/Tx mode"), nullptr);
        EXPECT_EQ(ChConfFrames(0), 0);
        EXPECT_EQ(Cols(4, 16, 21), "0x0000");
        EXPECT_EQ(sx, 0);
    }
}

TEST_F(ZqvaTopTest, ShiftF9SendsTheTwoChannelRows) {
    keys.Type(KeyF2);
    keys.Type(KeyShF9);
    Run();
    const std::array<int, 9> row0{119, 97, 255, 0, 0, 101, 16, 0, 0}, row1{119, 115, 254, 0, 0, 20, 4, 0, 0};
    EXPECT_EQ(Pic(1).chParam[2], row0);
    EXPECT_EQ(Pic(1).chParam[3], row1);
    EXPECT_EQ(Pic(0).chParam[2], (std::array<int, 9>{}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ZqvaTopTest, ListKeysGiveTheirLevels) {
    keys.Type("S");
    keys.Type("x");
    Run();
    EXPECT_TRUE(Shown(1, "Zqva Board List (Return in Regular Mode)"));
    EXPECT_NE(rec.FindRow(4, "T05R01C20L03_0105  --.--  --.--"), nullptr); // channel cells
    rec.frames.clear();
    keys.Type("s");
    keys.Type("x");
    Run();
    EXPECT_NE(rec.FindRow(4, "T05R01C20L03_0105"), nullptr);
    EXPECT_EQ(rec.FindRow(4, "T05R01C20L03_0105  --"), nullptr);
    // Key 4 scans no module slot: the title and an empty list.
    rec.frames.clear();
    keys.Type("4");
    Run();
    EXPECT_EQ(Row(1), "Zqva Board List (Return in Regular Mode)");
    EXPECT_EQ(Row(4), "");
}

TEST_F(ZqvaTopTest, FirmwareUpdateGoesOnOnlyForCapitalY) {
    keys.Type("F");
    Line("y");
    Run();
    EXPECT_TRUE(Shown(1, "TQVA PIC Firmware Update                 Update Mode = Latest"));
    EXPECT_EQ(Row(1).substr(0, 13), "ZQVA Top Menu");
    for (int m = 0; m < 8; ++m) EXPECT_EQ(Pic(m).loaderCmds, 0) << m;

    rec.frames.clear();
    keys.Type("K");
    keys.Type("x");
    Run();
    EXPECT_TRUE(Shown(1, "Check for T9B TQVA PIC Firmware Update       Update Mode = Latest"));
    EXPECT_TRUE(Shown(2, std::string(39, '-')));
    EXPECT_FALSE(Shown(2, std::string(40, '-')));

    // One board whose firmware is the list's latest: nothing to flash, verified and listed.
    // The slot beside it has no board, so the list that follows waits for a key.
    Use(R"({"ifboards": {"slots": {"1": {"fitted": false}}}})");
    WritePicFile("T9bTqva_Pic.dat", {"> T05R01C20L03_0105  x"});
    Select(0, 0x03);
    rec.frames.clear();
    keys.Type("F");
    Line("Y");
    keys.Type("x");
    keys.Type("x");
    Run();
    // Flashed (where the list has newer firmware) and verified; the board runs its firmware
    // again for the list that follows, and the list shows it found again.
    EXPECT_TRUE(rec.Anywhere("FW=01.05 - Compare OK"));
    EXPECT_TRUE(Shown(1, "Zqva Board List (Return in Regular Mode)"));
    EXPECT_TRUE(Shown(4, " T9B-1 A...: 9W8Z_A1   Comp=20  BL=03  FW=01.05  T05R01C20L03_0105"));
    EXPECT_GT(Pic(0).loaderCmds, 0);
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{});
}

TEST_F(ZqvaTopTest, EbxMenuPicksTheCageAndRefusesABoardWithoutGs) {
    Use(R"({"ifboards": {"slots": {"0": {"type": 0}}}})");
    keys.Type("1");
    keys.Type(" ");
    RunUntilKeysRunOut([&] { Zqva_EBxMenu(sx); });
    EXPECT_EQ(Row(1).substr(0, 13), "ZQVA EBx Menu");
    EXPECT_EQ(sx & 0xF000, 0x1000);
    ExpectTexts({{4, 63, "04"}, {5, 63, "06"}, {6, 59, "05"}});
    EXPECT_EQ(LegendMismatch(Con(), YellowCells(Con(), 4, 14), KeyNameCells(Con(), 4, 14, false)), "");

    rec.frames.clear();
    sx = 0;
    keys.Type("0");
    keys.Type("G");
    keys.Type(" ");
    RunUntilKeysRunOut([&] { Zqva_EBxMenu(sx); });
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("  -  No GS on this Brd"), std::string::npos) << Errors()[0];
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
}

} // namespace
} // namespace k7q::test

namespace k7q::test {
namespace {
// A board that sends stray bytes after every reply: its update stops at the first page it
// refuses and is reported as failed, the verify behind it adds no message, and the whole
// update costs the board one message (not one per command).
TEST_F(ZqvaTopTest, AnUpdateOfABoardSendingStrayBytesCostsOneMessage) {
    Use(R"({"ifboards": {"slots": {"0": {"stray_bytes": 1, "firmware_version": "0x0104"}}}})");
    Select(0, 0x01);
    ActionRecorder msgs;
    SetConsolePresenter(&msgs);
    keys.Type("F");
    Line("Y");
    for (int i = 0; i < 60; ++i) keys.Type(" "); // answers for every message there could be
    Run();
    SetConsolePresenter(nullptr);
    SCOPED_TRACE(msgs.Listing());
    EXPECT_LE(msgs.MostInOneAction(), 1u);
    EXPECT_EQ(msgs.Total(), 1u);
    // The result without room on the board's row, on the next under the board text.
    const auto* result = msgs.FindRow(7, std::string(13, ' ') + " - Flash failed! Nbr of Error=");
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result->con.RowText(6).find("Make Upgrade to 0106 "), std::string::npos);
    EXPECT_GT(Pic(0).loaderCmds, 0);
    EXPECT_EQ(Pic(0).writes, 0); // nothing written after the refused erase
}

} // namespace
} // namespace k7q::test

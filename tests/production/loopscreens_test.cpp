// The live loop-back screens against the simulated modules and their cabling.
#include "hwaccess/linktest.h"
#include "platform/termlife.h"
#include "production/loop_fixture.h"
#include "production/loopscreens.h"
#include "sim/ifuart.h"

namespace k7q::test {
namespace {

// Row of a channel on the screens; column of a slot on LpTst_Std.
int RowOf(int index) {
    return 5 + index;
}
int ColOf(int slot) {
    return 9 + 9 * slot;
}

class StdScreenTest : public LoopTest {
protected:
    void Run(int rxTxMode = 3) {
        RunScreen([&] {
            int rx = 0, tx = 0, a = 0, b = 0, c = 0, mode = rxTxMode;
            std::string title = "Test_fpll_6G ";
            LpTst_Std(0, title, gLpReg10600, gOutStd, rx, tx, a, b, c, mode);
        });
    }
    // The frames of the screen's passes, in order.
    std::vector<const ScreenRecorder::Frame*> Passes() const {
        std::vector<const ScreenRecorder::Frame*> p;
        for (const auto& f : rec.frames)
            if (f.con.RowText(1).rfind(" Test_fpll_6G ", 0) == 0) p.push_back(&f);
        return p;
    }
    std::string StdCell(const ScreenRecorder::Frame& f, int slot, int index) const {
        return Cell(f, RowOf(index), ColOf(slot), 8);
    }
};

TEST_F(StdScreenTest, AHealthyUnitPassesFromTheSecondPass) {
    SetUpStd();
    keys.Type("Q", Later(500 * kMs));
    Run();
    // Frames are kept when the screen changed: the first pass, then the green title.
    const auto passes = Passes();
    ASSERT_GE(passes.size(), 2u);
    EXPECT_EQ(TitleBg(*passes.front()), kRed);
    EXPECT_EQ(TitleBg(*passes[1]), kGreen);
    const auto& last = *passes.back();
    EXPECT_EQ(TitleBg(last), kGreen);
    EXPECT_EQ(Cell(last, 3, 9, 8), "  Mod-1 ");
    EXPECT_EQ(Cell(last, RowOf(kRowMix1), 1, 7), "01 MIX1");
    for (int slot = 0; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(StdCell(last, slot, kRowMix1), "1 00 000");
        EXPECT_EQ(last.con.At(RowOf(kRowMix1), ColOf(slot)).fg, kGreen);
        EXPECT_EQ(StdCell(last, slot, kRowPgm1), "- -- ---");
    }
    EXPECT_EQ(StdCell(last, 7, kRowVlk1 + 4), "1 00 000"); // module 8 tests Vlk5
    EXPECT_EQ(StdCell(last, 0, kRowVlk1 + 4), "- -- ---"); // module 1 does not
}

// Ctrl+Z asked for while a loop test runs is carried out once the test is left, at the key
// wait below it, never between its passes, where a stop would count as the unit's errors the
// time it stood still: the suspension stays asked for through every pass.
TEST_F(StdScreenTest, ASuspensionAskedForDuringALoopTestWaitsUntilItIsLeft) {
    struct Screen {
        const char* name;
        std::function<void()> run;
        std::function<size_t()> passes;
    } const screens[] = {
        {"standard", [&] { Run(); }, [&] { return Passes().size(); }},
        {"serial link", [&] { RunSerLnk(); }, [&] { return SerLnkPasses().size(); }},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        SetUpStd();
        rec.frames.clear();
        RequestSuspend();
        keys.Type("Q", Later(500 * kMs));
        screen.run();
        EXPECT_GE(screen.passes(), 2u);
        EXPECT_TRUE(SuspendPending()) << "carried out in the middle of the loop test";
        AtKeyWait(); // the menu's wait (no terminal here to stop)
        EXPECT_FALSE(SuspendPending());
    }
}

TEST_F(StdScreenTest, ErrorsAddUpToTheirCapsAndTurnTheTitleRed) {
    Use(R"({"loopback": {"faults": [{"channel": "0.MIX1", "crc_per_read": 127},
                                    {"channel": "1.MIX2", "pvid": true},
                                    {"channel": "2.MIX3", "no_video": true, "crc_per_read": 1},
                                    {"channel": "3.PGM1", "no_video": true}]}})");
    SetUpStd();
    keys.Type("Q", Later(2400 * kMs));
    Run();
    const auto& last = *Passes().back();
    EXPECT_EQ(StdCell(last, 0, kRowMix1), "1 00 999");
    EXPECT_EQ(StdCell(last, 1, kRowMix1 + 1), "1 99 000");
    // No video: a red digit, the totals grey while they still count.
    EXPECT_EQ(StdCell(last, 2, kRowMix1 + 2).substr(0, 1), "0");
    EXPECT_EQ(last.con.At(RowOf(kRowMix1 + 2), ColOf(2)).fg, kRed);
    EXPECT_EQ(last.con.At(RowOf(kRowMix1 + 2), ColOf(2) + 5).fg, 7);
    EXPECT_NE(StdCell(last, 2, kRowMix1 + 2).substr(5), "000");
    EXPECT_EQ(StdCell(last, 3, kRowPgm1), "- -- ---"); // untested: its fault does not count
    EXPECT_EQ(TitleBg(last), kRed);
}

TEST_F(StdScreenTest, EarlyErrorsAreClearedOnceAtPass21) {
    // SetStd's read is the first; passes 1-10 see five errors each.
    Use(R"({"loopback": {"faults": [{"channel": "2.Vlk2", "crc_per_read": 5, "first_reads": 11}]}})");
    SetUpStd();
    keys.Type("Q", Later(600 * kMs));
    Run();
    const auto passes = Passes();
    bool fifty = false;
    for (const auto* f : passes)
        fifty = fifty || (StdCell(*f, 2, kRowVlk1 + 1) == "1 00 050" && TitleBg(*f) == kRed);
    EXPECT_TRUE(fifty);
    EXPECT_EQ(StdCell(*passes.back(), 2, kRowVlk1 + 1), "1 00 000");
    EXPECT_EQ(TitleBg(*passes.back()), kGreen);
}

// C and D: one module of each pair records on its board channels, the other plays, and
// PGM3/PGM4 are tested on the recording ones.
TEST_F(StdScreenTest, KeysCAndDConfigureTheBoardsAndTestTheBoardLoops) {
    for (const auto& [key, rec] : {std::pair{"C", 0xAA}, std::pair{"D", 0x55}}) {
        SCOPED_TRACE(key);
        Use("{}");
        SetUpStd();
        this->rec.frames.clear();
        keys.Type(key, Later(100 * kMs));
        keys.Type("Q", Later(900 * kMs));
        Run(4);
        for (int s = 0; s < 8; ++s) {
            const auto& pic = *unit().ifBoards().slot(s).pic;
            for (int ch = 0; ch < 4; ++ch) {
                EXPECT_EQ((pic.chRx[ch] & 0x80) == 0, (rec >> s & 1) != 0) << s << " " << ch;
                EXPECT_EQ(pic.chRx[ch] & 0xF, 4);
            }
        }
        const auto& last = *Passes().back();
        for (int s = 0; s < 8; ++s) {
            const bool recording = rec >> s & 1;
            EXPECT_EQ(StdCell(last, s, kRowPgm3), recording ? "1 00 000" : "- -- ---") << s;
            EXPECT_EQ(StdCell(last, s, kRowPgm4), recording ? "1 00 000" : "- -- ---") << s;
            EXPECT_EQ(StdCell(last, s, kRowPgm1), "1 00 000") << s;
        }
        EXPECT_EQ(TitleBg(last), kGreen);
    }
}

// A unit without module 1 (none fitted, or its power PIC silent from power-up, which start-up
// cannot tell apart and leaves out of the active modules): module 2's PGM3/PGM4, sent from
// module 1, carry nothing. They are not tested, never failed, and no pass is green; the row
// labels, which go with module 1's column, are not drawn, and the other modules' board loops
// are judged as ever.
TEST_F(StdScreenTest, ChannelsFromAModuleTheUnitDoesNotHaveAreNotTested) {
    for (const char* unitWithout : {R"({"modules": {"slots": {"0": {"fitted": false}}}})",
                                    R"({"power_pics": {"slots": {"0": {"silent": true}}}})"}) {
        SCOPED_TRACE(unitWithout);
        Use(unitWithout, 0xFE);
        SetUpStd();
        rec.frames.clear();
        keys.Type("C", Later(100 * kMs));
        keys.Type("Q", Later(900 * kMs));
        Run(4);
        const auto passes = Passes();
        ASSERT_FALSE(passes.empty());
        const auto& last = *passes.back();
        for (int row = 0; row < kLpRows; ++row)
            EXPECT_EQ(Cell(last, RowOf(row), 1, 8), std::string(8, ' ')) << row;
        EXPECT_EQ(StdCell(last, 0, kRowMix1), "        ");
        for (int index : {kRowPgm3, kRowPgm4}) {
            EXPECT_EQ(StdCell(last, 1, index), "- -- ---");
            EXPECT_EQ(last.con.At(RowOf(index), ColOf(1)).fg, 7);
            for (int s : {3, 5, 7}) {
                EXPECT_EQ(StdCell(last, s, index), "1 00 000") << s;
                EXPECT_EQ(last.con.At(RowOf(index), ColOf(s)).fg, kGreen) << s;
            }
        }
        // From C on (the cell is then in the test, grey), no pass is green.
        int afterC = 0;
        for (const auto* f : passes) {
            if (f->con.At(RowOf(kRowPgm3), ColOf(1)).fg != 7) continue;
            ++afterC;
            EXPECT_NE(TitleBg(*f), kGreen);
        }
        EXPECT_GT(afterC, 1);
    }
}

// Module 2's PGM3/PGM4 come from module 1 through both boards. Module 1 dying at any point
// after C configured the boards: module 2 is never failed for the video module 1 no longer
// sends (its cells are not tested while module 1 is dead), and no pass is green from then on.
TEST_F(StdScreenTest, ChannelsFromAModuleThatDiedAreNotTestedNorFailed) {
    int judged = 0;
    AtDeathPoints(
        0,
        [&] {
            Use("{}");
            SetUpStd();
        },
        [&] {
            keys.Clear();
            rec.frames.clear();
            keys.Type("C", Later(100 * kMs));
            keys.Type("Q", Later(900 * kMs));
            Answered([&] { Run(4); });
        },
        [&] {
            bool dead = false;
            for (const auto* f : Passes()) {
                dead = dead || StdCell(*f, 0, kRowMix1) == "- -- ---";
                for (int index : {kRowPgm3, kRowPgm4}) {
                    const int fg = f->con.At(RowOf(index), ColOf(1)).fg;
                    EXPECT_NE(fg, kRed) << StdCell(*f, 1, index);
                    if (dead && fg == 7) ++judged;
                }
                if (dead) {
                    EXPECT_NE(TitleBg(*f), kGreen);
                }
            }
            EXPECT_TRUE(dead);
        });
    // Some of the deaths fell in a pass that tested module 2's board channels.
    EXPECT_GT(judged, 0);
}

TEST_F(StdScreenTest, KeyAttestsEveryCellAndFindsTheMissingLoops) {
    SetUpStd();
    keys.Type("A", Later(100 * kMs));
    keys.Type("Q", Later(600 * kMs));
    Run();
    const auto& last = *Passes().back();
    EXPECT_EQ(StdCell(last, 0, kRowVlk1 + 4), "0 00 000"); // module 1 has no Vlk5 loop
    EXPECT_EQ(StdCell(last, 0, kRowPgm3), "0 00 000");     // the boards are not configured
    EXPECT_EQ(TitleBg(last), kRed);
}

// Board A cannot carry channels: found in its boot loader or never heard by the launcher's
// quiet board list, or falling silent after it. C configures the boards, E and A test the
// board loops as the boards stand. The channels through board A (module 2's PGM3/PGM4 for C,
// modules 1's and 2's for E and A) are not tested, never failed; board A is named once; and
// the title never turns green, since a part of the test was not done. The other modules'
// loops are judged as ever.
TEST_F(StdScreenTest, ChannelsThroughABoardThatCannotCarryThemAreNotTestedAndNeverPassed) {
    const std::string inLoader = "Board A stays in its boot loader: reset the unit or switch module A off/on";
    struct Case {
        const char* key;
        const char* fault;
        std::string board; // board A's scenario
        bool silencedLater;
        std::string said;
    } const cases[] = {
        {"C", "boot loader", R"({"state": "boot"})", false, inLoader},
        {"C", "silent from power-up", R"({"silent": true})", false, "No Tqva Board Detected - Board A"},
        {"C", "silent after the list", "{}", true, "Zqva_RCmd_ChConf - Error Nbr :1 - Board A"},
        {"E", "boot loader", R"({"state": "boot"})", false, inLoader},
        {"E", "silent from power-up", R"({"silent": true})", false, "No Tqva Board Detected - Board A"},
        {"A", "boot loader", R"({"state": "boot"})", false, inLoader},
        {"A", "silent from power-up", R"({"silent": true})", false, "No Tqva Board Detected - Board A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + ", board A " + c.fault);
        UseBoardA(c.board, c.silencedLater);
        SetUpStd();
        rec.frames.clear();
        keys.Clear();
        keys.Type(c.key, Later(100 * kMs));
        keys.Type("\r", Later(200 * kMs)); // the message
        keys.Type("Q", Later(900 * kMs));
        Run();
        EXPECT_EQ(rec.Errors(), std::vector<std::string>{c.said});
        const auto passes = Passes();
        ASSERT_FALSE(passes.empty());
        const auto& last = *passes.back();
        const bool both = std::string(c.key) != "C";
        for (int index : {kRowPgm3, kRowPgm4}) {
            EXPECT_EQ(StdCell(last, 1, index), "- -- ---");
            EXPECT_EQ(last.con.At(RowOf(index), ColOf(1)).fg, 7);
            if (both) {
                EXPECT_EQ(StdCell(last, 0, index), "- -- ---");
                EXPECT_EQ(last.con.At(RowOf(index), ColOf(0)).fg, 7);
            }
        }
        if (!both) {
            EXPECT_EQ(StdCell(last, 3, kRowPgm3), "1 00 000"); // through boards C and D
        }
        // From the key on (the cell tested, its dashes grey rather than dark grey), no pass
        // is green.
        bool keyed = false;
        for (const auto* f : passes) {
            keyed = keyed || f->con.At(RowOf(kRowPgm3), ColOf(1)).fg == 7;
            if (keyed) {
                EXPECT_NE(TitleBg(*f), kGreen);
            }
        }
        EXPECT_TRUE(keyed);
        EXPECT_EQ(TitleBg(last), kRed);
    }
}

// S sets the boards' channel mode anew: a board that takes no configuration is named, even
// while no channel through a board is tested (F leaves the PGM rows out).
TEST_F(StdScreenTest, ModeKeyNamesABoardThatTookNoConfiguration) {
    UseBoardA(R"({"silent": true})", false);
    SetUpStd();
    rec.frames.clear();
    keys.Clear();
    keys.Type("F", Later(100 * kMs));
    keys.Type("S", Later(150 * kMs));
    keys.TypeText("5\r", Later(200 * kMs));
    keys.TypeText("0\r", Later(250 * kMs));
    keys.Type("\r", Later(400 * kMs)); // the message
    keys.Type("Q", Later(900 * kMs));
    Run();
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"No Tqva Board Detected - Board A"});
}

// A bad PMA step closes the receiving eye: CRC errors on that channel only.
TEST_F(StdScreenTest, PmaKeysAdjustTheSelectedChannel) {
    SetUpStd();
    // MIX1 of module 2: VOD (parameter 4) down by 20.
    keys.Type(KeyF2, Later(50 * kMs));
    for (int i = 0; i < 4; ++i) keys.Type(KeyDown, Later(60 * kMs));
    for (int i = 0; i < 4; ++i) keys.Type(KeyRight, Later(70 * kMs));
    for (int i = 0; i < 20; ++i) keys.Type("-", Later(80 * kMs));
    keys.Type("Q", Later(900 * kMs));
    Run();
    EXPECT_EQ(unit().xcvr(1).Pma(1, kPmaVOD), 27 - 20);
    EXPECT_EQ(unit().xcvr(0).Pma(1, kPmaVOD), 27);
    const auto& last = *Passes().back();
    EXPECT_EQ(Cell(last, 21, 6, 1), "2");
    EXPECT_EQ(Cell(last, 22, 13 + 16, 3), "+07");
    EXPECT_NE(StdCell(last, 1, kRowMix1).substr(5), "000");
    EXPECT_EQ(StdCell(last, 0, kRowMix1), "1 00 000");
}

// W writes only to the module the technician named, and only to an active one.
TEST_F(StdScreenTest, RegisterWriteReachesOnlyTheNamedModule) {
    struct Case {
        const char* module;
        int slot; // -1: nowhere
        int active;
    } cases[] = {{"2", 1, 0xFF},
                 {"0", -1, 0xFF},
                 {"9", -1, 0xFF},
                 {"3", -1, 0xFB},
                 {"", -1, 0xFF},
                 // 2^32 + 2: refused, never module 2 by its low bits
                 {"4294967298", -1, 0xFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        Use("{}", c.active);
        // A module past the unit's eight is refused with the others past their field.
        const std::string m = c.module;
        const bool refused = m == "0" || m == "9" || m.size() > 8;
        keys.Type("W", Later(50 * kMs));
        keys.TypeText(std::string(c.module) + "\r", Later(50 * kMs));
        keys.TypeText("1234\r", Later(50 * kMs));
        keys.TypeText("5A\r", Later(50 * kMs));
        if (refused) keys.Type(" ", Later(50 * kMs)); // answers the refusal
        keys.Type("Q", Later(200 * kMs));
        rec.frames.clear();
        Run();
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ(unit().module(s).regs.Peek(0x1234), s == c.slot ? 0x5Au : 0u) << s;
        EXPECT_EQ(rec.Errors(), refused ? std::vector<std::string>{"Number out of range, not taken: " + m}
                                        : std::vector<std::string>{});
    }
    // Address and data past 32 bits are refused alike, the register kept.
    Use("{}", 0xFF);
    unit().module(1).regs.Poke(0x1234, 0x77);
    for (const char* addr : {"1234", "100001234"}) {
        const bool bigAddr = std::string(addr).size() > 8;
        keys.Type("W", Later(50 * kMs));
        keys.TypeText("2\r", Later(50 * kMs));
        keys.TypeText(std::string(addr) + "\r", Later(50 * kMs));
        keys.TypeText(bigAddr ? "5A\r" : "12345678A\r", Later(50 * kMs));
        keys.Type(" ", Later(50 * kMs));
    }
    keys.Type("Q", Later(200 * kMs));
    rec.frames.clear();
    Run();
    EXPECT_EQ(unit().module(1).regs.Peek(0x1234), 0x77u);
    EXPECT_EQ(rec.Errors(), (std::vector<std::string>{"Number out of range, not taken: 12345678A",
                                                      "Number out of range, not taken: 100001234"}));
}

// A module that stops answering at any point of a pass: its tested cells show dashes in
// red, the title bar never turns green again, and the technician answers one message.
TEST_F(LoopTest, AModuleThatStopsAnsweringNeverPasses) {
    // Each pass asks a module 30 commands (a write and a read per channel); slot 0 then
    // gives the PMA row of the first pass.
    struct Case {
        bool serLnk;
        int slot, after;
        const char* at;
    } cases[] = {
        {false, 3, 0, "first command"},
        {false, 3, 15, "mid-pass"},
        {false, 3, 29, "last command of the first pass"},
        {false, 3, 30 * 4 + 29, "last command of pass 5"},
        {false, 0, 30, "the PMA row"},
        {true, 2, 0, "first command"},
        {true, 2, 29, "last checker of the first pass"},
        {true, 2, 30 * 3 + 11, "pass 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.serLnk ? "SerLnk " : "Std ") + c.at);
        Use(R"({"loopback": {"all_self": true}})");
        SetUpStd(0x46);
        unit().module(c.slot).StopAckAfter(c.after);
        unit().SetTracing(false);
        rec.frames.clear();
        keys.Clear();
        keys.Type("\r", Later(300 * kMs)); // the message
        keys.Type("Q", Later(500 * kMs));
        const uint64_t answered = KeysRead() - ActionKeys();
        RunScreen([&] {
            int rx = 0, tx = 0, a = 0, b = 0, p = 0, mode = 4;
            std::string title = "Test_fpll_xG ";
            if (c.serLnk)
                LpTst_SerLnk(0, title, gLpReg10600, gOutStd, rx, tx, a, b, p);
            else
                LpTst_Std(0, title, gLpReg10600, gOutStd, rx, tx, a, b, p, mode);
        });
        EXPECT_EQ(KeysRead() - ActionKeys() - answered, 1u) << "messages answered";
        const auto errors = rec.Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("nMod=" + std::to_string(c.slot) + " Cmd 0x", 0), 0u) << errors[0];
        const int col = c.serLnk ? 14 + 16 * c.slot : 9 + 9 * c.slot;
        const int len = c.serLnk ? 11 : 8;
        const std::string dashes = c.serLnk ? "-  --   ---" : "- -- ---";
        bool dead = false;
        const ScreenRecorder::Frame* last = nullptr;
        for (const auto& f : rec.frames) {
            if (f.con.RowText(1).find("Test_fpll_xG") == std::string::npos) continue;
            last = &f;
            const std::string mix1 = Cell(f, RowOf(kRowMix1), col, len);
            if (!dead && mix1 == dashes) dead = true;
            if (dead) {
                EXPECT_NE(mix1.substr(0, 1), "1");
                // The pass before passed, but no cell stands dashed under its green title.
                EXPECT_NE(TitleBg(f), kGreen) << f.con.RowText(1);
            }
        }
        ASSERT_TRUE(dead);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(TitleBg(*last), kRed);
        for (int i = kRowMix1; i < kRowVlk1; ++i) {
            EXPECT_EQ(Cell(*last, RowOf(i), col, len), dashes) << i;
            EXPECT_EQ(last->con.At(RowOf(i), col).fg, kRed) << i;
        }
        // The modules beside it still pass.
        const int other = c.slot == 0 ? 1 : 0;
        const int ocol = c.serLnk ? 14 + 16 * other : 9 + 9 * other;
        EXPECT_EQ(Cell(*last, RowOf(kRowMix1), ocol, 1), "1");
        if (c.slot == 0 && !c.serLnk) {
            // The PMA values it could not read.
            EXPECT_EQ(Cell(*last, 22, 13, 4), "--  ");
            EXPECT_EQ(last->con.At(22, 13).fg, kRed);
        }
    }
}

// F9 shows the other four modules without clearing the screen: a column of a module the unit
// does not run (here module 8) is left blank, never showing the first page's module 4 there.
TEST_F(LoopTest, SerialLinkScreenShowsNoOtherModuleInTheColumnOfOneNotRun) {
    Use(R"({"modules": {"slots": {"7": {"fitted": false}}}})", 0x7F);
    SetUpStd(0x46);
    rec.frames.clear();
    keys.Type(KeyF9, Later(300 * kMs));
    keys.Type("Q", Later(600 * kMs));
    RunSerLnk();
    const auto passes = SerLnkPasses();
    ASSERT_GE(passes.size(), 2u);
    // Module 4 has no Vlk5 loop: a red "0" in the fourth column before F9.
    const ScreenRecorder::Frame* before = nullptr;
    for (const auto* f : passes)
        if (Cell(*f, 5 + kRowVlk1 + 4, 62, 1) == "0") before = f;
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(Cell(*before, 3, 62, 13), "Pv PvEr CrcEr");
    const auto& last = *passes.back();
    EXPECT_EQ(Cell(last, 5 + kRowMix1, 14, 6), "1  00 "); // module 5, first column
    EXPECT_EQ(Cell(last, 5 + kRowMix1, 46, 6), "1  00 "); // module 7
    for (int row = 3; row < 5 + kLpRows; ++row) EXPECT_EQ(Cell(last, row, 62, 16), std::string(16, ' ')) << row;
}

// The row labels go with the page's first column: on a unit without module 1 the first page
// has none, the second (module 5 first) has them.
TEST_F(LoopTest, SerialLinkScreenDrawsTheRowLabelsWithThePagesFirstModule) {
    Use(R"({"modules": {"slots": {"0": {"fitted": false}}}})", 0xFE);
    SetUpStd(0x46);
    rec.frames.clear();
    keys.Type(KeyF9, Later(300 * kMs));
    keys.Type("Q", Later(600 * kMs));
    RunSerLnk();
    int firstPage = 0, secondPage = 0;
    for (const auto* f : SerLnkPasses()) {
        const bool second = Cell(*f, 3, 14, 13) == "Pv PvEr CrcEr";
        ++(second ? secondPage : firstPage);
        for (int row = 0; row < kLpRows; ++row) {
            const std::string label = Cell(*f, 5 + row, 2, 8);
            if (second)
                EXPECT_NE(label, std::string(8, ' ')) << row;
            else
                EXPECT_EQ(label, std::string(8, ' ')) << row;
        }
        if (second) {
            EXPECT_EQ(Cell(*f, 5 + kRowMix1, 2, 8), "01  MIX1");
        }
    }
    EXPECT_GT(firstPage, 0);
    EXPECT_GT(secondPage, 0);
}

// The serial links with loop plugs in place of the interface boards.
TEST_F(LoopTest, SerialLinkScreenTestsTheLinksOfTheFirstBoard) {
    const std::string plugs =
        R"("loop_plugs": {"0": [{"plug": "cross"}], "1": [{"plug": "cross"}, {"plug": "self"}],
                                               "2": [{"plug": "cross"}], "3": [{"plug": "cross"}]})";
    struct Case {
        std::string json;
        int bits; // the last pass
    } cases[] = {
        {"{" + plugs + R"(, "loopback": {"all_self": true}})", 0x1F},
        // Slot 2's PIC takes the bytes, slot 3 is looped to itself, slot 1's second
        // link has no plug.
        {R"({"loop_plugs": {"0": [{"plug": "cross"}], "1": [{"plug": "cross"}], "3": [{"plug": "self"}]},
                      "loopback": {"all_self": true}})",
         0x03}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Use(c.json);
        SetUpStd(0x46);
        rec.frames.clear();
        keys.Type("Q", Later(400 * kMs));
        RunSerLnk();
        const auto passes = SerLnkPasses();
        ASSERT_GE(passes.size(), 2u);
        // The first check compares against a seed nothing was sent with.
        EXPECT_EQ(Cell(*passes[0], 1, 68, 5), "00000");
        auto bits = [&](const ScreenRecorder::Frame& f) { return Cell(f, 1, 68, 5); };
        std::string want;
        for (int i = 4; i >= 0; --i) want += (c.bits >> i & 1) ? "1" : "0";
        EXPECT_EQ(bits(*passes[1]), want);
        EXPECT_EQ(bits(*passes.back()), want);
        // Pass 2 shows the links, pass 3 the first green title.
        EXPECT_EQ(TitleBg(*passes[1]), kRed);
        EXPECT_EQ(TitleBg(*passes.back()), c.bits == 0x1F ? kGreen : kRed);
        if (c.bits == 0x1F) {
            EXPECT_EQ(TitleBg(*passes[2]), kGreen);
        }
        EXPECT_EQ(Cell(*passes.back(), 5 + kRowMix1, 14, 6), "1  00 ");
        EXPECT_EQ(Cell(*passes.back(), 5 + kRowVlk1 + 4, 14, 6), "-  -- ");
    }
}

// A link whose other end failed earlier in the action was not tested: it shows no result,
// and the title is never green over it, though every link that was tested passed. The
// second board's links are not shown, but count the same.
TEST_F(LoopTest, SerialLinkScreenTitleStaysRedOverALinkLostForItsOtherEndsFailure) {
    struct Case {
        int board; // the failed link: 2 * slot + UART
        const char* bits;
    } cases[] = {{2 * 1 + 1, "-1111"}, {2 * 5 + 1, "11111"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        Use(R"({"loop_plugs": {"0": [{"plug": "cross"}], "1": [{"plug": "cross"}, {"plug": "self"}],
                               "2": [{"plug": "cross"}], "3": [{"plug": "cross"}],
                               "4": [{"plug": "cross"}], "5": [{"plug": "cross"}, {"plug": "self"}],
                               "6": [{"plug": "cross"}], "7": [{"plug": "cross"}]},
                "loopback": {"all_self": true}})");
        SetUpStd(0x46);
        // The monitor link had its message within this action: nothing goes out on it until
        // the next key, and its own loop is lost with it.
        NoteFailed(FailDev::Board, c.board);
        rec.frames.clear();
        keys.Type("Q", Later(400 * kMs));
        RunSerLnk();
        const auto passes = SerLnkPasses();
        ASSERT_GE(passes.size(), 3u);
        for (size_t i = 1; i < passes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Cell(*passes[i], 1, 68, 5), c.bits) << "the others pass";
            EXPECT_NE(passes[i]->con.At(1, 68).fg, kRed) << "not the link's own failure";
            EXPECT_EQ(TitleBg(*passes[i]), kRed);
        }
    }
}

} // namespace
} // namespace k7q::test

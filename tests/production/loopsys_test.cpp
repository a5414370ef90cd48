// The system loop-back screens, their loop configurations and the result board.
#include "hwaccess/failrule.h"
#include "production/loop_fixture.h"
#include "production/loopsys.h"
#include "sim/auxregs.h"
#include "sim/ifuart.h"
#include "sim/modgen.h"
#include "sim/resultboard.h"

#include <set>

namespace k7q::test {
namespace {

TEST(LoopConfigTest, KeysChooseLabelStandardPatternRecordAndCells) {
    struct Cell {
        int module, row;
    };
    struct Case {
        const char* key;
        int cfg;
        const char* label;
        int std, pattern, rec;
        std::vector<Cell> tested, untested;
    } cases[] = {
        {"A", 0, " A: LP UHD 1-2", 0x86, 0x2222, 0x00, {{1, kRowPgm1}, {2, kRowPgm2}}, {{3, kRowPgm1}, {1, kRowPgm3}}},
        {"C", 0, " C: LP UHD 5-6", 0x86, 0x2222, 0x00, {{5, kRowPgm1}, {6, kRowPgm2}}, {{3, kRowPgm1}}},
        {"C", 2, " D: LP UHD 3-8", 0x86, 0x2222, 0x00, {{3, kRowPgm1}, {8, kRowPgm2}}, {{5, kRowPgm1}}},
        {"D", 1, " D: LP UHD 5-8", 0x86, 0x2222, 0x00, {{5, kRowPgm1}, {8, kRowPgm2}}, {{7, kRowPgm1}}},
        {"F", 0, " F: LP BIDIR 1->2/3->4", 0x06, 0x2222, 0xAA, {{2, kRowPgm3}, {4, kRowPgm4}}, {{1, kRowPgm3}}},
        {"G", 1, " G: LP BIDIR 3<-6/5<-8", 0x06, 0x2222, 0x55, {{3, kRowPgm3}, {5, kRowPgm4}}, {{7, kRowPgm3}}},
        {"H", 2, " H: LP BIDIR 1->2/3->8", 0x06, 0x2222, 0xAA, {{2, kRowPgm3}, {8, kRowPgm4}}, {{6, kRowPgm3}}},
        {"J", 1, " J: LP MON-58->BIDIR-34", 0x06, 0x2222, 0xFF, {{3, kRowPgm3}, {3, kRowPgm4}, {4, kRowPgm4}},
         {{4, kRowPgm3}}},
        {"J", 2, " J: LP MON-14->BIDIR-12", 0x06, 0x2222, 0xFF, {{1, kRowPgm3}, {2, kRowPgm4}}, {{3, kRowPgm3}}},
        {"K", 0, " K: No Filtering", 0x06, 0x2222, 0x55, {{1, kRowVlk1 + 4}, {8, kRowPgm4}}, {}},
        {"N", 0, " N: Ext BNC Only", 0x86, 0xDDFC, 0x00, {{5, kRowPgm1}, {5, kRowPgm2}}, {{5, kRowMix1}, {5, kRowPgm3}}},
        // L and M keep the rest and leave only the base mask of the configuration.
        {"L", 0, "keep", 0x46, 0x1234, 0x12, {{8, kRowMix1}, {8, kRowVlk1 + 4}}, {{1, kRowPgm1}, {1, kRowVlk1 + 4}}},
        {"M", 1, "keep", 0x46, 0x1234, 0x12, {{7, kRowMix1}}, {{8, kRowMix1}, {1, kRowVlk1}, {5, kRowVlk1 + 6}}},
        {"L", 2, "keep", 0x46, 0x1234, 0x12, {{8, kRowVlk1 + 2}}, {{8, kRowVlk1 + 1}, {8, kRowVlk1 + 5}, {2, kRowVlk1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.cfg));
        std::string label = "keep";
        int std = 0x46, pattern = 0x1234, rec = 0x12;
        LpMask mask{};
        LpTst_SelCfg(c.key, c.cfg, label, std, pattern, rec, mask);
        EXPECT_EQ(label, c.label);
        EXPECT_EQ(std, c.std);
        EXPECT_EQ(pattern, c.pattern);
        EXPECT_EQ(rec, c.rec);
        for (const auto& t : c.tested) EXPECT_EQ(mask[t.module - 1][t.row], 1) << t.module << " " << t.row;
        for (const auto& u : c.untested) EXPECT_EQ(mask[u.module - 1][u.row], 0) << u.module << " " << u.row;
    }
}

class SysScreenTest : public LoopTest {
protected:
    void Run(void (*screen)(int, std::string&, int&, int&, int&, int&, int&) = LpTst_Sys, int std0 = 0x06) {
        RunScreen([&] {
            title = "Test_fpll_xG X ";
            std = std0;
            int a = 18, b = 72, c = 67;
            screen(0, title, gLpReg10600, std, a, b, c);
        });
    }
    std::vector<const ScreenRecorder::Frame*> Passes(const std::string& label) const {
        std::vector<const ScreenRecorder::Frame*> p;
        for (const auto& f : rec.frames)
            if (f.con.RowText(1).rfind(" " + label + " ", 0) == 0) p.push_back(&f);
        return p;
    }
    std::array<int, 4> Board(int slot, int row) {
        std::array<int, 4> v{};
        for (int k = 0; k < 4; ++k) v[k] = unit().resultBoard().regs[8 * slot + 4 * row + k];
        return v;
    }
    std::string title;
    int std = 0;
};

TEST_F(SysScreenTest, FirstPassSetsUpConfigurationAOnceAndPublishesTheResults) {
    Use(R"({"loopback": {"faults": [{"channel": "0.PGM1", "crc_per_read": 127}]}})");
    std::array<int, 8> frames{};
    for (int s = 0; s < 8; ++s) frames[s] = unit().ifBoards().slot(s).pic->frames;
    // The set-up of eight modules takes some two seconds of the unit's time.
    keys.Type("Q", Later(2800 * kMs));
    Run();
    const auto passes = Passes(" A: LP UHD 1-2");
    ASSERT_GE(passes.size(), 2u);
    EXPECT_EQ(TitleBg(*passes.front()), kRed);
    EXPECT_EQ(Cell(*passes.back(), 1, 52, 4), "UH60");
    EXPECT_EQ(Cell(*passes.back(), 1, 61, 4), "2222");
    EXPECT_EQ(Cell(*passes.back(), 1, 77, 2), "67");
    EXPECT_EQ(Cell(*passes.back(), 21, 78, 1), "1");
    EXPECT_EQ(Cell(*passes.back(), 5, 9 + 9, 8), "1 00 000"); // module 2 PGM1
    EXPECT_EQ(Cell(*passes.back(), 5, 9, 8), "1 00 999");
    EXPECT_EQ(TitleBg(*passes.back()), kRed);
    // One set-up of each kind, at the 12G board mode of the standard.
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        int resets = 0;
        for (const auto& w : unit().gen(s).writes) resets += w.addr == 0x1003;
        EXPECT_EQ(resets, 1);
        EXPECT_EQ(lb().logic[s].stdWrites, 1);
        EXPECT_EQ(lb().logic[s].patternWrites, 20);
        EXPECT_EQ(lb().logic[s].checkStd[1], 0x86u);
        const auto& pic = *unit().ifBoards().slot(s).pic;
        EXPECT_EQ(pic.frames - frames[s], 1);
        EXPECT_EQ(pic.chRx[0] & 0x8F, 0x86);
    }
    EXPECT_EQ(gOutStd, 0x86);
    // Tested PGM cells with their totals, 255 for the rest.
    EXPECT_EQ(Board(0, 0), (std::array<int, 4>{1, 0, 0xE7, 0x03}));
    EXPECT_EQ(Board(1, 1), (std::array<int, 4>{1, 0, 0, 0}));
    EXPECT_EQ(Board(2, 0), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(Board(7, 1), (std::array<int, 4>{255, 255, 255, 255}));
}

// A module that stops answering during the set-up or in a pass: its tested cells show
// dashes in red, the title bar never turns green, the result board gets "not tested" for
// its PGM cells, and the technician answers at most one message for the module.
TEST_F(SysScreenTest, AModuleThatStopsAnsweringNeverPasses) {
    // The commands the set-up of configuration A sends module 2: a healthy screen that
    // leaves after its first pass sends them, then one pass of 30.
    keys.Type("Q");
    Run();
    const int setUp = unit().module(1).commands - 30;
    ASSERT_GT(setUp, 30);
    const int points[] = {0, setUp / 2, setUp + 15, setUp + 29, setUp + 30 * 3 + 5};
    for (const int after : points) {
        SCOPED_TRACE(after);
        Use("{}");
        unit().module(1).StopAckAfter(after);
        unit().SetTracing(false);
        Cls(); // nothing of the last run on the screen
        rec.frames.clear();
        keys.Clear();
        keys.Type("\r", Later(2500 * kMs)); // the message
        keys.Type("Q", Later(2800 * kMs));
        const uint64_t answered = KeysRead() - ActionKeys();
        Run();
        EXPECT_EQ(KeysRead() - ActionKeys() - answered, 1u) << "messages answered";
        const auto errors = rec.Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("nMod=1 Cmd 0x", 0), 0u) << errors[0];
        const auto passes = Passes(" A: LP UHD 1-2");
        ASSERT_FALSE(passes.empty());
        bool dead = false;
        for (const auto* f : passes) {
            dead = dead || Cell(*f, 5, 18, 1) == "-";
            if (dead) {
                EXPECT_NE(Cell(*f, 5, 18, 1), "1");
                // No other module is failed for what module 2 no longer sends it.
                for (int slot = 0; slot < 8; ++slot)
                    for (int row = 5; slot != 1 && row < 5 + kLpRows; ++row)
                        EXPECT_NE(f->con.At(row, 9 + 9 * slot).fg, kRed)
                            << "module " << slot + 1 << " row " << row << ": " << Cell(*f, row, 9 + 9 * slot, 8);
            }
        }
        const auto& last = *passes.back();
        EXPECT_EQ(TitleBg(last), kRed);
        EXPECT_EQ(Cell(last, 5, 18, 8), "- -- ---");
        EXPECT_EQ(last.con.At(5, 18).fg, kRed);
        EXPECT_EQ(Cell(last, 5 + kRowMix1, 18, 8), "- -- ---");
        EXPECT_EQ(Cell(last, 5, 9, 8), "1 00 000"); // module 1 beside it
        // The board's code for a cell without a reading, never "no video, no errors".
        EXPECT_EQ(Board(1, 0), (std::array<int, 4>{255, 255, 255, 255}));
        EXPECT_EQ(Board(1, 1), (std::array<int, 4>{255, 255, 255, 255}));
        EXPECT_EQ(Board(0, 0), (std::array<int, 4>{1, 0, 0, 0}));
    }
}

// Configuration F: module 2's PGM3 comes from module 1 through the boards. Module 1 dying at
// any point: module 2 is never failed for what module 1 no longer sends it.
TEST_F(SysScreenTest, ChannelsFromAModuleThatDiedAreNotTestedNorFailed) {
    int judged = 0;
    AtDeathPoints(
        0,
        [&] {
            Use("{}");
            Cls();
        },
        [&] {
            rec.frames.clear();
            keys.Clear();
            keys.Type("F");
            keys.Type("Q", Later(6000 * kMs));
            Answered([&] { Run(); });
        },
        [&] {
            bool dead = false;
            for (const auto* f : Passes(" F: LP BIDIR 1->2/3->4")) {
                dead = dead || Cell(*f, 5 + kRowMix1, 9, 1) == "-";
                const int fg = f->con.At(5 + kRowPgm3, 18).fg;
                EXPECT_NE(fg, kRed) << Cell(*f, 5 + kRowPgm3, 18, 8);
                if (dead && fg == 7) ++judged;
                if (dead) {
                    EXPECT_NE(TitleBg(*f), kGreen);
                }
            }
        });
    EXPECT_GT(judged, 0);
}

// The same configuration on a unit without module 1 (its power PIC silent from power-up, so
// start-up left it out): module 2's PGM3 carries nothing, is not tested, never failed, and the
// title stays red; the row labels, which go with module 1's column, are not drawn.
TEST_F(SysScreenTest, ChannelsFromAModuleTheUnitDoesNotHaveAreNotTested) {
    Use(R"({"power_pics": {"slots": {"0": {"silent": true}}}})", 0xFE);
    keys.Type("F");
    keys.Type("Q", Later(3000 * kMs));
    Answered([&] { Run(); });
    const auto passes = Passes(" F: LP BIDIR 1->2/3->4");
    ASSERT_GT(passes.size(), 1u);
    for (const auto* f : passes) {
        EXPECT_NE(f->con.At(5 + kRowPgm3, 18).fg, kRed) << Cell(*f, 5 + kRowPgm3, 18, 8);
        EXPECT_NE(TitleBg(*f), kGreen);
    }
    const auto& last = *passes.back();
    EXPECT_EQ(Cell(last, 5 + kRowPgm3, 18, 8), "- -- ---");
    for (int row = 0; row < kLpRows; ++row) EXPECT_EQ(Cell(last, 5 + row, 1, 8), std::string(8, ' ')) << row;
    EXPECT_EQ(Cell(last, 5 + kRowPgm3, 9 + 9 * 3, 8), "1 00 000"); // module 4's, from module 3
}

TEST_F(SysScreenTest, TheBoardsClearRequestRestartsTheTotals) {
    Use(R"({"loopback": {"faults": [{"channel": "0.PGM1", "crc_per_read": 1}]},
            "result_board": {"clear_every_ms": 200}})");
    keys.Type("Q", Later(3000 * kMs));
    Run();
    EXPECT_GE(unit().resultBoard().clearRequests, 5);
    EXPECT_EQ(unit().resultBoard().regs[64], 0);
    // Some 100 passes ran; no total outlived a request.
    EXPECT_LE(Board(0, 0)[2], 15);
    EXPECT_GE(Board(0, 0)[2], 1);
}

TEST_F(SysScreenTest, WithoutAResultBoardNothingIsWrittenAfterThePresenceTest) {
    Use(R"({"result_board": {"fitted": false}})");
    keys.Type("Q", Later(300 * kMs));
    Run();
    EXPECT_EQ(Cell(*Passes(" A: LP UHD 1-2").back(), 21, 78, 1), "0");
    // The presence test's last access selected 254; nothing came after it.
    EXPECT_EQ(unit().aux().regs[0x30], 254);
    EXPECT_EQ(unit().aux().regs[0x32], 0x55);
}

// On the codec-link screen, which sets up two modules only.
TEST_F(SysScreenTest, StandardEntriesMapToCodes) {
    struct Case {
        const char* entry;
        int outStd;
        const char* header;
        uint32_t checker;
    } cases[] = {{"8", 0x46, "6G60", 0x46}, {"11", 0x87, "UH50", 0x87}, {"198", 0xC6, "0xC6", 0x06}, {"3", 3, "HD50", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        Use("{}");
        rec.frames.clear();
        keys.Type("S", Later(100 * kMs));
        keys.TypeText(std::string(c.entry) + "\r", Later(100 * kMs));
        keys.Type("Q", Later(800 * kMs));
        Run(LpTst_CodLnk, 0x46);
        EXPECT_EQ(gOutStd, c.outStd);
        EXPECT_EQ(std, static_cast<int>(c.checker));
        EXPECT_EQ(Cell(rec.frames.back(), 1, 52, 4), c.header);
        EXPECT_EQ(lb().logic[7].checkStd[20], c.checker);
    }
}

TEST_F(SysScreenTest, ModuleConfigurationsOfTheScreens) {
    struct Case {
        int active;
        void (*screen)(int, std::string&, int&, int&, int&, int&, int&);
        const char* shown;
    } cases[] = {
        {0xBF, LpTst_Sys, "ZJ OMB - 7 Modules"},
        {0x8F, LpTst_Sys, "ZJ UZ - 5 Modules"},
        {0x0F, LpTst_Sys, "Module Config not currently managed: 00001111"},
        {0x8F, LpTst_CodLnk, "Module Config not currently managed: 10001111"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Use("{}", c.active);
        rec.frames.clear();
        keys.Type(" ", 0);
        keys.Type("Q", Later(200 * kMs));
        Run(c.screen);
        EXPECT_TRUE(rec.FindRow(24, c.shown));
    }
}

// Configurations E-H on eight modules: the board loops between the module pairs. E sets
// the standard up once; F, G and H keep it.
TEST_F(SysScreenTest, BidirectionalConfigurationsPassOnTheDefaultCabling) {
    keys.Type("E", Later(100 * kMs));
    keys.Type("F", Later(3500 * kMs));
    keys.Type("G", Later(3800 * kMs));
    keys.Type("H", Later(4100 * kMs));
    keys.Type("Q", Later(4400 * kMs));
    Run();
    for (const char* key : {"E", "F", "G", "H"}) {
        bool green = false;
        for (const auto& f : rec.frames)
            green = green || (f.con.RowText(1).substr(0, 4) == std::string("  ") + key + ":" && TitleBg(f) == kGreen);
        EXPECT_TRUE(green) << key;
    }
    int resets = 0;
    for (const auto& w : unit().gen(4).writes) resets += w.addr == 0x1003;
    EXPECT_EQ(resets, 2);
}

// A board that takes no configuration (board C, held in its boot loader) on five modules,
// configuration H: "1->2/3->8". Module 8 records what module 3 plays through board C, so its
// PGM3 and PGM4 are not tested, whatever its own board did; module 2's, through boards A and
// B, are judged as ever. The result board gets "not tested" for module 8's cells. A unit with
// cells left untested is not a passed unit: the title stays red.
TEST_F(SysScreenTest, ChannelsFromABoardThatTookNoConfigurationAreNotTested) {
    Use("{}", 0x8F);
    sim::IfPic& boardC = *unit().ifBoards().slot(2).pic;
    boardC.mode = sim::IfPic::Mode::Boot;
    boardC.locked = true;
    // The board's message at the opening configuration A, and again at H.
    keys.Type("\r", 0);
    keys.Type("H", Later(1500 * kMs));
    keys.Type("\r", Later(1500 * kMs));
    keys.Type("Q", Later(5000 * kMs));
    Run();
    EXPECT_EQ(rec.Errors(),
              std::vector<std::string>(
                  2, "Board C stays in its boot loader: reset the unit or switch module C off/on"));
    const auto passes = Passes(" H: LP BIDIR 1->2/3->8");
    ASSERT_FALSE(passes.empty());
    const auto& last = *passes.back();
    for (int row : {5 + kRowPgm3, 5 + kRowPgm4}) {
        EXPECT_EQ(Cell(last, row, 72, 8), "- -- ---") << "module 8";
        EXPECT_EQ(last.con.At(row, 72).fg, 7);
        EXPECT_EQ(Cell(last, row, 18, 8), "1 00 000") << "module 2";
    }
    for (const auto* f : passes) EXPECT_EQ(TitleBg(*f), kRed);
    EXPECT_EQ(Board(7, 0), (std::array<int, 4>{255, 255, 255, 255}));
}

// Configuration I ("MON-14->BIDIR-12"): no module's board is to send into modules 1 and 2, and
// on this rack nothing reaches them (both fail, healthy). Board A, left playing into module 2
// by configuration F and hung before I, keeps sending: module 2's cells are not tested, never
// passed on what a board that took no configuration still sends.
TEST_F(SysScreenTest, ABoardThatKeptItsLastConfigurationPassesNoModule) {
    Use("{}");
    keys.Type("F", 0);
    keys.Type("Q", Later(3000 * kMs));
    Run();
    unit().ifBoards().slot(0).pic->HangAfter(0);
    rec.frames.clear();
    keys.Clear();
    keys.Type("I", 0);
    keys.Type("Q", Later(4000 * kMs));
    Answered([&] { Run(); });
    const auto passes = Passes(" I: LP MON-14->BIDIR-12");
    ASSERT_GT(passes.size(), 2u);
    for (const auto* f : passes) EXPECT_NE(TitleBg(*f), kGreen);
    const auto& last = *passes.back();
    for (int row : {5 + kRowPgm3, 5 + kRowPgm4}) {
        EXPECT_EQ(Cell(last, row, 9, 8), "- -- ---") << "module 1";
        EXPECT_EQ(Cell(last, row, 18, 8), "- -- ---") << "module 2";
        EXPECT_EQ(last.con.At(row, 18).fg, 7);
    }
}

// Configuration E ("1<-2/3<-4") with board A unable to carry channels, whatever way: module 1
// records through it, so its PGM3 and PGM4 are not tested, never failed; board A is named
// once by each key that configures the boards, the opening configuration's and E's, whatever
// way it failed (a board never heard is sent nothing, and is named all the same, though no
// channel of configuration A runs through it); the title never turns green. Module 3's loop,
// through boards C and D, passes.
TEST_F(SysScreenTest, ConfigurationEWithBoardAUnableToCarryItsChannelsNeverPasses) {
    const std::string inLoader = "Board A stays in its boot loader: reset the unit or switch module A off/on";
    const std::string noBoard = "No Tqva Board Detected - Board A";
    const std::string failed = "Zqva_RCmd_ChConf - Error Nbr :1 - Board A";
    struct Case {
        const char* fault;
        std::string board;
        bool silencedLater;
        std::vector<std::string> said;
    } const cases[] = {
        {"in its boot loader", R"({"state": "boot"})", false, {inLoader, inLoader}},
        {"silent from power-up", R"({"silent": true})", false, {noBoard, noBoard}},
        {"silent after the list", "{}", true, {failed, failed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        UseBoardA(c.board, c.silencedLater);
        rec.frames.clear();
        keys.Clear();
        keys.Type("\r", 0);
        keys.Type("E", Later(1500 * kMs));
        keys.Type("\r", Later(1500 * kMs));
        keys.Type("Q", Later(5000 * kMs));
        Run();
        EXPECT_EQ(rec.Errors(), c.said);
        const auto passes = Passes(" E: LP BIDIR 1<-2/3<-4");
        ASSERT_GT(passes.size(), 2u);
        for (const auto* f : passes) EXPECT_EQ(TitleBg(*f), kRed);
        const auto& last = *passes.back();
        for (int row : {5 + kRowPgm3, 5 + kRowPgm4}) {
            EXPECT_EQ(Cell(last, row, 9, 8), "- -- ---") << "module 1";
            EXPECT_EQ(last.con.At(row, 9).fg, 7);
            EXPECT_EQ(Cell(last, row, 27, 8), "1 00 000") << "module 3";
        }
    }
}

// A module the configuration has that is not running (left out as its power PIC failed in
// the action): its cells are not tested, and the unit is not passed.
TEST_F(SysScreenTest, AModuleOfTheConfigurationLeftOutKeepsTheTitleRed) {
    Use("{}", 0x7F);
    NoteFailed(FailDev::Pic, 7);
    keys.Type("Q", Later(2800 * kMs));
    Run();
    const auto passes = Passes(" A: LP UHD 1-2");
    ASSERT_GT(passes.size(), 2u);
    for (const auto* f : passes) EXPECT_EQ(TitleBg(*f), kRed);
    const auto& last = *passes.back();
    EXPECT_EQ(Cell(last, 5 + kRowMix1, 9 + 9 * 7, 8), "- -- ---");
    EXPECT_EQ(Cell(last, 5 + kRowMix1, 9 + 9 * 6, 8), "1 00 000");
    EXPECT_EQ(Cell(last, 5, 9, 8), "1 00 000");
}

TEST_F(SysScreenTest, CodecLinkScreenWorksOnModules7And8Only) {
    keys.Type("Q", Later(1000 * kMs));
    Run(LpTst_CodLnk, 0x46);
    const auto& last = rec.frames.back();
    EXPECT_EQ(std, 0x46); // configuration A's standard is not taken
    EXPECT_EQ(Cell(last, 22, 77, 2), "46");
    for (int s = 0; s < 6; ++s) {
        EXPECT_EQ(Cell(last, 5 + kRowMix1, 9 + 9 * s, 8), "- -- ---") << s;
        EXPECT_EQ(lb().logic[s].stdWrites, 0) << s;
    }
    EXPECT_EQ(Cell(last, 5 + kRowMix1, 9 + 9 * 6, 8), "1 00 000");
    EXPECT_EQ(lb().logic[7].checkStd[1], 0x46u);
}

// The screen drawn anew (a pattern typed) shows the board's presence and the output
// standard with the rest of it, from the first look at it on: not only from the pass after.
TEST_F(SysScreenTest, ARedrawShowsTheBoardAndTheStandardAtOnce) {
    keys.Type("P", Later(300 * kMs));
    keys.TypeText("2222\r", Later(300 * kMs));
    keys.Type("Q", Later(1000 * kMs));
    Run(LpTst_CodLnk, 0x46);
    size_t looked = 0;
    for (const auto& f : rec.frames) {
        if (f.con.RowText(21).rfind("Mod=", 0) != 0) continue;
        ++looked;
        EXPECT_EQ(Cell(f, 22, 77, 2), "46");
        EXPECT_EQ(Cell(f, 21, 77, 1), "1");
    }
    EXPECT_GT(looked, 2u);
}

// The identities of both cages; a cage whose read fails (no module in it answers) shows
// dashes, never what the read's buffer held (the address it was sent with, or the 0xFF of
// a bus no device drives). What a cage gave is green; its dashes are not.
TEST_F(SysScreenTest, SfpAdapterScreenShowsBothCagesIdentities) {
    for (const bool secondFitted : {true, false}) {
        SCOPED_TRACE(secondFitted ? "both cages fitted" : "the second cage empty");
        std::string slots;
        for (int s = 0; s < 4 && !secondFitted; ++s)
            slots += std::string(s ? "," : "") + "\"" + std::to_string(s) +
                     R"(": {"i2c": [{"bus": 2, "address": "0xA0", "fitted": false}]})";
        Use(R"({"ifboards": {"slots": {)" + slots + "}}}");
        rec.frames.clear();
        keys.Clear();
        keys.Type("Q", Later(1000 * kMs));
        Run(LpTst_SfpAdp, 0x46);
        const std::string line =
            secondFitted ? "SDI A1 S1001    SDI A1 S1002" : "SDI A1 S1001    --- -- -----";
        const ScreenRecorder::Frame* shown = nullptr;
        for (const auto& f : rec.frames)
            if (Cell(f, 24, 13, 28) == line) shown = &f;
        ASSERT_NE(shown, nullptr) << line;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == ' ') continue;
            EXPECT_EQ(shown->con.At(24, 13 + static_cast<int>(i)).fg == kGreen, line[i] != '-')
                << "column " << 13 + i << " of " << line;
        }
    }
}

} // namespace
} // namespace k7q::test

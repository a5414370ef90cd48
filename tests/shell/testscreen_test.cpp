#include "baseboard/dprtest.h"
#include "hwaccess/failrule.h"
#include "shell/testmenu.h"

#include "sim/baseboard.h"
#include "sim/dprface.h"
#include "sim/modfpga.h"
#include "sim/powerpic.h"
#include "sim/vidregs.h"
#include "baseboard/tb_fixture.h"

#include <fstream>

namespace k7q::test {
namespace {

class TestScreenTest : public TbTest {
protected:
    // Runs the screen; true when it returned by itself (Q), false when it was still
    // waiting for keys.
    bool Run() {
        try {
            T9b_TestMenu();
            return true;
        } catch (const NoMoreKeys&) {
            return false;
        }
    }
    // The link loop (K) for one pass, which x ends, then q; untraced, as the loop is long.
    bool LinkLoop() {
        unit().SetTracing(false);
        keys.Type("K");
        keys.Type("x");
        keys.Type("q");
        return Run();
    }
};

TEST_F(TestScreenTest, KeysReachTheirScreensAndComeBack) {
    struct Case {
        std::vector<std::string> keys; // the key, then what leaves the screen it opened
        int row;
        std::string text;
    } cases[] = {
        {{"X", "Q"}, 1, "Test memory access"},
        {{"7", "q"}, 1, "Test HPS lightweight access"},
        {{"v", KeyEsc}, 1, "Test Menu Video          Rd32:"},
        {{"8", KeyEsc}, 1, "Menu 2022 "},
        {{"2", "Q"}, 1, "Split 12G:  (Need NOCOMP_12G RBF with 3G split)"},
        {{"6", KeyEsc}, 1, "QZ27T-Y5 link status:"},
        {{"m", "Q"}, 1, "QZ27T"},
        {{"H", KeyEsc}, 1, "K7Q"},
        {{"+", "Q"}, 1, "32-Byte_Pg:000"},
        {{"w"}, 2, "  <Sp> Detect HW       <5> DDRD test         <0> QZ27T PSU off"},
    };
    for (const auto& c : cases) {
        rec.frames.clear();
        for (const auto& k : c.keys) keys.Type(k);
        keys.Type("q");
        EXPECT_TRUE(Run()) << c.text;
        EXPECT_TRUE(Shown(c.row, c.text)) << c.text;
    }
    // Esc does not leave this screen.
    keys.Type(KeyEsc);
    EXPECT_FALSE(Run());
    EXPECT_EQ(Row(2).substr(0, 64), "  <Sp> Detect HW       <5> DDRD test         <0> QZ27T PSU off  ");
}

TEST_F(TestScreenTest, ModuleAndAccessTypeFields) {
    for (const char* k : {"-", "-"}) keys.Type(k);
    keys.Type(KeyF3);
    keys.Type(KeyF9);
    keys.Type("q");
    ASSERT_TRUE(Run());
    std::vector<std::string> access, module;
    for (const auto& f : rec.frames) {
        const std::string a = f.con.RowText(9).substr(66, 2), m = f.con.RowText(7).substr(72, 1);
        if (access.empty() || access.back() != a) access.push_back(a);
        if (module.empty() || module.back() != m) module.push_back(m);
    }
    EXPECT_EQ(access, (std::vector<std::string>{" 1", " 0", " 1"}));
    EXPECT_EQ(module, (std::vector<std::string>{"1", "3", "*"}));
    EXPECT_EQ(rec.frames.back().con.At(7, 73).fg, 14);
    EXPECT_EQ(Row(9).size() >= 68, true);
}

TEST_F(TestScreenTest, HashSelectsAllModulesAndWritesTheFifoRegister) {
    // The OSD fonts the initialisation loads (their content does not matter here).
    for (const char* name : {"CG1612.BIN", "CG2412.BIN"}) {
        std::ofstream(progDir / name).close();
        std::filesystem::resize_file(progDir / name, 128 * 64 * 9);
    }
    keys.Type("#");
    keys.Type("q");
    ASSERT_TRUE(Run());
    EXPECT_EQ(gCurMod, -1);
    EXPECT_EQ(Cols(7, 73, 73), "*");
    for (int m = 0; m < 8; ++m) EXPECT_EQ(unit().module(m).regs.Peek(0x1038), 0x58u) << m;
}

TEST_F(TestScreenTest, TestPointTakesAnEmptyEntryAsZero) {
    gModEnbl = 0x11; // a module on each board
    keys.Type("T");
    Line("12");
    keys.Type("T");
    Line("");
    keys.Type("q");
    ASSERT_TRUE(Run());
    EXPECT_TRUE(Shown(1, "Sel test point T9B Bas:? "));
    for (int n : {1, 2}) {
        std::vector<int> tp;
        for (const auto& [index, value] : unit().board(n).audioWrites)
            if (index == 255) tp.push_back(value);
        EXPECT_EQ(tp, (std::vector<int>{12, 0})) << n;
    }
}

TEST_F(TestScreenTest, PowerOffOnlyAfterYes) {
    struct Case {
        std::string answer;
        bool off;
    } cases[] = {{"n", false}, {"", false}, {"yes", false}, {"y", true}};
    for (const auto& c : cases) {
        keys.Type("0");
        Line(c.answer);
        keys.Type("q");
        ASSERT_TRUE(Run());
        EXPECT_TRUE(Shown(1, "Sure [N]? "));
        EXPECT_EQ(unit().powerPic(2).Powered(), !c.off) << c.answer;
    }
}

TEST_F(TestScreenTest, LinkLoopOnAHealthyUnit) {
    ASSERT_TRUE(LinkLoop());
    EXPECT_TRUE(Shown(1, "Test DPR, IO & CBI link for all modules"));
    EXPECT_TRUE(Shown(3, "Nit: 1  Ner: 0  ErMax: 0  ErIO: 0"));
    EXPECT_FALSE(Shown(5, "Nit: 2"));
}

TEST_F(TestScreenTest, LinkLoopCountsACorruptedReadOnBothFaces) {
    Use(R"({"modules": {"slots": {"2": {"dpr_bad_read": 300}}}})");
    ASSERT_TRUE(LinkLoop());
    // The wrong byte is written back inverted, so the PC face sees it too.
    EXPECT_TRUE(Shown(3, "E2: nMod=2     Add=0x0100 Ofs=0x2C"));
    EXPECT_TRUE(Shown(4, "E3: nMod=2     Add=0x0120 Ofs=0x0C"));
    EXPECT_TRUE(Shown(5, "Nit: 1  Ner: 1  ErMax: 2  ErIO: 0"));
    EXPECT_EQ(unit().dprFace(2).badReadsServed, 1);
}

TEST_F(TestScreenTest, LinkLoopCountsAStuckIoLinkBit) {
    Use(R"({"modules": {"slots": {"5": {"io_link_stuck_bits": 1}}}})");
    int errors = 0;
    T9b_IoLinkTest(errors);
    // Bit 0 stuck at 1 spoils every byte drawn with bit 0 clear: about half of 256.
    EXPECT_GT(errors, 64);
    EXPECT_LT(errors, 192);
    EXPECT_EQ(gCurMod, 0);
}

TEST_F(TestScreenTest, NoActiveModuleGivesNoErrors) {
    Ready(0, 0);
    int io = -1, cross = -1;
    T9b_IoLinkTest(io);
    T9b_DprCrossTest(cross);
    EXPECT_EQ(io, 0);
    EXPECT_EQ(cross, 0);
}

// The cross test with a module that stops at its first command, in the middle of a pass,
// at the last command of the first pass or in the second: never a clean count, one
// message.
TEST_F(TestScreenTest, CrossTestNeverPassesAModuleThatStopsAnswering) {
    // A pass asks each module 126 block reads and 126 block writes.
    for (const int after : {0, 126, 251, 252 + 60}) {
        SCOPED_TRACE(after);
        UseScenario("{}");
        ForgetFailures(); // a new unit
        Ready();
        unit().SetTracing(false);
        unit().module(3).StopAckAfter(after);
        rec.frames.clear();
        keys.Clear();
        keys.Type("x"); // the message
        int errors = 0;
        T9b_DprCrossTest(errors);
        EXPECT_EQ(keys.Pending(), 0u);
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0].rfind("nMod=3 Cmd 0x", 0), 0u) << Errors()[0];
        EXPECT_GT(errors, 0);
        EXPECT_TRUE(DprCrossTestCmdFailed());
    }
}

TEST_F(TestScreenTest, ModuleThatStopsAnsweringEndsTheLinkLoop) {
    Use(R"({"modules": {"slots": {"1": {"stop_ack_after": 10}}}})");
    unit().SetTracing(false);
    keys.Type("x"); // taken by the mailbox message
    int errors = 0;
    T9b_DprCrossTest(errors);
    ASSERT_EQ(Errors(), (std::vector<std::string>{"nMod=1 Cmd 0x2E: ACK time out!"}));
    // Slot 1 answered five blocks of the first pass; every byte after them counts on each
    // face, in both passes, and the slot is not asked again.
    EXPECT_EQ(errors, 2 * (121 * 64 + 8064));
    EXPECT_TRUE(DprCrossTestCmdFailed());
    EXPECT_EQ(gCurMod, 0);
    // In the loop the message takes the key that would end it: the loop stops by itself. A
    // key typed while it ran was the loop's, and the menu leaves it; the q typed once the
    // loop has ended leaves the menu.
    Use(R"({"modules": {"slots": {"1": {"stop_ack_after": 10}}}})");
    unit().SetTracing(false);
    const uint64_t t0 = std::max(NowUs(), unit().NowUs());
    keys.Type("K");
    keys.Type("x");
    keys.Type("q", t0 + 100);
    keys.Type("q", t0 + 60 * kSec);
    EXPECT_TRUE(Run());
    EXPECT_TRUE(keys.Exhausted()) << "the menu took the loop's key";
}

TEST_F(TestScreenTest, TimecodeDigits) {
    struct Case {
        int fields; // fields sent since 00:00:00:00
        bool fifty;
        std::array<int, 8> digits;
    } cases[] = {
        // 60 Hz: entering minute 1 skips frames 0 and 1; entering minute 10 does not.
        {3600, false, {2, 4, 0, 0, 1, 0, 0, 0}},
        {3600 * 10 - 2 * 9 * 2, false, {0, 4, 0, 0, 0, 1, 0, 0}},
        {1, false, {0, 4, 0, 8, 0, 0, 0, 0}},
        // 50 Hz: the field bit goes into the tens of hours.
        {1, true, {0, 0, 0, 0, 0, 0, 0, 8}},
        {50 * 3600 + 3, true, {1, 0, 0, 0, 0, 0, 1, 8}},
    };
    for (const auto& c : cases) {
        TimeCode tc;
        for (int i = 0; i < c.fields; ++i) TcNextField(tc, c.fifty ? 50 : 60, !c.fifty);
        EXPECT_EQ(TcDigits(tc, c.fifty), c.digits) << c.fields;
    }
}

TEST_F(TestScreenTest, TimecodeTestAgainstTheFieldCounter) {
    unit().SetTracing(false);
    keys.Type("3");
    keys.Type("x", 100'000); // about six fields in
    keys.Type("q");
    ASSERT_TRUE(Run());
    const auto& codes = unit().vidRegs(0).tcCodes;
    ASSERT_EQ(codes.at(0x80).size(), 8u);
    std::vector<int> second = codes.at(0x80);
    second[7] += 1;
    EXPECT_EQ(codes.at(0xA0), second);
    EXPECT_EQ(unit().module(0).regs.Peek(0x2160), 0x80u);
    // The last pass shown: the module's count follows the passes.
    std::string row;
    for (auto it = rec.frames.rbegin(); it != rec.frames.rend() && row.empty(); ++it)
        if (it->con.RowText(1)[29] == '0') row = it->con.RowText(1);
    ASSERT_FALSE(row.empty());
    EXPECT_GE(std::stoi(row.substr(39, 8)), 4);
    EXPECT_EQ(row.substr(29, 8), row.substr(39, 8));
    EXPECT_EQ(row.substr(47, 25), "  00        000       000");
}

TEST_F(TestScreenTest, TimecodeErrorsStopAt99WhileTheDifferenceShows) {
    Use(R"({"modules": {"all": {"field_skip_after": 2}}})");
    unit().SetTracing(false);
    keys.Type("3");
    keys.Type("x", 2'500'000); // some 150 fields: one key ends it, though it waits on lines
    keys.Type("q");
    ASSERT_TRUE(Run());
    std::string row;
    for (auto it = rec.frames.rbegin(); it != rec.frames.rend() && row.empty(); ++it)
        if (it->con.RowText(1).size() > 72 && it->con.RowText(1)[29] == '0') row = it->con.RowText(1);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.substr(49, 2), "99");
    EXPECT_EQ(row.substr(59, 3), "255");
    EXPECT_EQ(row.substr(69, 3), "255");
    EXPECT_GT(std::stoi(row.substr(39, 8)), 140);
}

} // namespace
} // namespace k7q::test

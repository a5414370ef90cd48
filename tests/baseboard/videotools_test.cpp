#include "baseboard/split12g.h"
#include "baseboard/videomenu.h"

#include "baseboard/genlock.h"
#include "sim/genlock.h"
#include "sim/modfpga.h"
#include "sim/vidregs.h"
#include "tb_fixture.h"
#include "ui/numtext.h"

#include <climits>
#include <sstream>

namespace k7q::test {
namespace {

class VideoToolsTest : public TbTest {
protected:
    int Dac() { return unit().genlock().regs[17] << 8 | unit().genlock().regs[16]; }
};

// ---- Video test menu ------------------------------------------------------------------

TEST_F(VideoToolsTest, CaptureLines) {
    struct Case {
        uint32_t v;
        const char* text;
    } cases[] = {{0xFFFFFFFF, "1.511.3"}, {0, "0.000.0"}, {0x80000406, "1.257.2"}, {0x7FFFFFFC, "0.511.0"}};
    for (const auto& c : cases) EXPECT_EQ(DebugCaptureLine(c.v), c.text);
}

TEST_F(VideoToolsTest, ReadAndWriteEntries) {
    unit().module(0).regs.Poke(0x10E0, 0x1234);
    keys.Type("G");
    Line("10E0");
    keys.Type("W");
    Line("");
    keys.Type("w");
    Line("10E4");
    Line("");
    keys.Type("W");
    Line("10E8");
    Line("FFFFFFFF5");
    keys.Type(" "); // answers the refusal
    keys.Type("W");
    Line("123456789");
    keys.Type(" ");
    keys.Type("W");
    Line("10EC");
    Line("CAFE");
    keys.Type("Q");
    unit().module(0).regs.Poke(0x10E8, 0x5A5A5A5A);
    const int before = unit().module(0).commands;
    RunScreen(T9b_VideoTestMenu);
    EXPECT_EQ(rec.frames.front().con.RowText(1).substr(0, 31), "Test Menu Video          Rd32: ");
    EXPECT_TRUE(Shown(1, "Test Menu Video          Rd32:00001234"));
    // One read and one write: the empty entries and the refused ones sent nothing.
    EXPECT_EQ(unit().module(0).commands - before, 2);
    // Nine digits are past 32 bits, as data or as an address: refused, the register kept,
    // never the nearest value nor the last eight digits.
    EXPECT_EQ(unit().module(0).regs.Peek(0x10E8), 0x5A5A5A5Au);
    EXPECT_EQ(unit().module(0).regs.Peek(0x10EC), 0xCAFEu);
    EXPECT_EQ(rec.Errors(), (std::vector<std::string>{"Number out of range, not taken: FFFFFFFF5",
                                                      "Number out of range, not taken: 123456789"}));
}

TEST_F(VideoToolsTest, TestPointEntries) {
    keys.Type("T");
    Line("12");
    Line("");
    keys.Type("T");
    Line("3");
    Line("A5");
    Line("");
    keys.Type(KeyEsc);
    auto& regs = unit().module(0).regs;
    regs.Poke(0x187C, 0x77, 1);
    RunScreen(T9b_VideoTestMenu);
    EXPECT_EQ(regs.Peek(0x1004, 1), 3u);
    // (0x1003 shares its word with the transceiver configuration register of that model.)
    for (int a : {0x1830, 0x117C}) EXPECT_EQ(regs.Peek(a, 1), 0xA5u) << std::hex << a;
    EXPECT_EQ(regs.Peek(0x223C), 0xA5u);
    EXPECT_EQ(regs.Peek(0x187C, 1), 0u);
}

TEST_F(VideoToolsTest, MonitoringSelectAndDelaysOnActiveModules) {
    Ready(0, 0x03);
    for (int m = 0; m < 3; ++m) unit().module(m).regs.Poke(0x1006, 0x77, 1);
    keys.Type(KeyF5);
    keys.Type(KeyF8);
    keys.Type("D");
    keys.Type("x");
    keys.Type("Q");
    RunScreen(T9b_VideoTestMenu);
    EXPECT_EQ(unit().module(0).regs.Peek(0x1006, 1), 0u);
    EXPECT_EQ(unit().module(1).regs.Peek(0x1006, 1), 0u);
    EXPECT_EQ(unit().module(2).regs.Peek(0x1006, 1), 0x77u);
    EXPECT_TRUE(Shown(1, "nMod=0 Ch=0  Delay:001200  Buf:40"));
    EXPECT_TRUE(Shown(8, "nMod=1 Ch=3  Delay:001231  Buf:43"));
    EXPECT_TRUE(Shown(10, "Press any key to continue"));
}

TEST_F(VideoToolsTest, DebugCaptureReadsTheRegister10001Times) {
    unit().SetTracing(false);
    keys.Type("1");
    keys.Type(KeyEsc);
    keys.Type("Q");
    const int before = unit().module(0).cmdCount[0x14];
    RunScreen(T9b_VideoTestMenu);
    EXPECT_EQ(unit().module(0).cmdCount[0x14] - before, 10001);
    // The first read (0x80000406) is not shown; the viewer starts with the second.
    EXPECT_FALSE(Shown(1, "1.257.2"));
}

TEST_F(VideoToolsTest, DebugCaptureShowsOnlyTheReadsThatCame) {
    unit().SetTracing(false);
    unit().module(0).StopAckAfter(3);
    keys.Type("1");
    keys.Type(" "); // the message
    keys.Type(KeyEsc);
    keys.Type("Q");
    RunScreen(T9b_VideoTestMenu);
    // Reads 2 and 3 are the viewer's first lines; the rest were not made.
    bool dashes = false, zeros = false;
    for (int r = 1; r <= 25; ++r) {
        dashes = dashes || Shown(r, "-.---.-");
        zeros = zeros || Shown(r, "0.000.0");
    }
    EXPECT_TRUE(dashes);
    EXPECT_FALSE(zeros);
}

// ---- Split-12G FIFO servo ------------------------------------------------------------

TEST_F(VideoToolsTest, ServoSteps) {
    struct Case {
        int integral, level, error;
        float output;
        int dac;
    } cases[] = {
        {5200 - 0, 512, 0, 52.0f, 2100}, {-145, 507, -5, -2.0f, 2046}, {-151, 512, 0, -1.51f, 2046},
        {0, 700, 10, 1.1f, 2049},        {0, 300, -10, -1.1f, 2046},
    };
    for (const auto& c : cases) {
        FifoServo sv;
        sv.integral = c.integral;
        sv.Step(c.level);
        sv.Compute();
        EXPECT_EQ(sv.error, c.error) << c.level;
        EXPECT_FLOAT_EQ(sv.output, c.output) << c.integral;
        EXPECT_EQ(sv.Dac(), c.dac) << c.integral;
    }
}

TEST_F(VideoToolsTest, StrobesAndDacClamp) {
    struct Case {
        std::vector<std::string> keys;
        std::vector<uint32_t> strobes; // the last two words written to 0x1038
        int dac;
        std::string refused = {}; // the typed text refused, if any
        std::string taken = {};   // the note of a clamped entry, if any
    } cases[] = {
        {{"P", "3\r"}, {0xC200, 0x8200}, 2048},
        // A phase past the four the prompt names is refused: no strobe of a phase not typed.
        {{"P", "0\r", " "}, {0xC000, 0x8000}, 2048, "0"},
        {{"P", "5\r", " "}, {0xC000, 0x8000}, 2048, "5"},
        {{"d", "4095\r"}, {0xC000, 0x8000}, 4095},
        {{"d", "0\r"}, {0xC000, 0x8000}, 0},
        {{"D"}, {0xC000, 0x8000}, 2048},
        // A typed value past the DAC's range is clamped to it as every DAC write is, and the
        // value taken is said; "D" repeats the entry.
        {{"d", "5000\r"}, {0xC000, 0x8000}, 4095, "", "Number out of range, taken as 4095: 5000"},
        {{"d", "-5\r", "D"}, {0xC000, 0x8000}, 0, "", "Number out of range, taken as 0: -5"},
        // However far past the range, as far as past an int.
        {{"d", "99999999999\r"},
         {0xC000, 0x8000},
         4095,
         "",
         "Number out of range, taken as 4095: 99999999999"},
    };
    for (const auto& c : cases) {
        Use("{}");
        rec.frames.clear();
        for (const auto& k : c.keys) keys.TypeText(k);
        keys.Type("Q", 200'000);
        RunScreen(T9b_Split12GMenu);
        const auto& w = unit().vidRegs(0).fifoWrites;
        ASSERT_GE(w.size(), 2u);
        EXPECT_EQ(std::vector<uint32_t>(w.end() - 2, w.end()), c.strobes) << c.keys[1 % c.keys.size()];
        EXPECT_EQ(Dac(), c.dac) << c.keys[1 % c.keys.size()];
        EXPECT_EQ(Row(4).substr(24, 4), DecZ(c.dac, 4)) << c.keys[0];
        EXPECT_EQ(rec.Errors(),
                  c.refused.empty()
                      ? std::vector<std::string>{}
                      : std::vector<std::string>{"Number out of range, not taken: " + c.refused})
            << c.keys[1 % c.keys.size()];
        if (!c.taken.empty()) {
            EXPECT_TRUE(rec.Anywhere(c.taken)) << c.taken;
        }
    }
}

// With the servo on, a DAC typed past its range starts the integral from the value typed, and
// the write clamps it: the servo holds the DAC at its end until the integral has come back
// from that far. Row 7 shows level, error, integral (six digits, "EEEEEE" past them) and
// output.
TEST_F(VideoToolsTest, ATypedDacStartsTheIntegralFromTheValueTyped) {
    struct Case {
        const char* typed;
        int integral; // (typed - 2048) x 100; INT_MAX where that is past an int
    } const cases[] = {{"5000", 295200}, {"99999999999", INT_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Use("{}");
        keys.Type("1");
        keys.Type("d", 100'000);
        keys.TypeText(std::string(c.typed) + "\r", 100'000);
        keys.Type("Q", 300'000);
        RunScreen(T9b_Split12GMenu);
        EXPECT_EQ(Dac(), 4095);
        std::istringstream fields(Row(7).substr(24));
        std::string level, error, integral;
        ASSERT_TRUE(fields >> level >> error >> integral) << Row(7);
        if (c.integral == INT_MAX) {
            // Held at the int's end, never wrapped round to the other sign.
            EXPECT_EQ(integral, "EEEEEE") << Row(7);
            continue;
        }
        // A few passes went by: the integral moved from where the value typed started it by a
        // few steps of at most 10.
        EXPECT_NEAR(std::stoi(integral), c.integral, 100) << Row(7);
    }
}

TEST_F(VideoToolsTest, ServoSettlesTheFifoNearItsMiddle) {
    Use(R"({"modules": {"all": {"fifo_equilibrium": 2060}}})");
    unit().SetTracing(false);
    keys.Type("1");
    keys.Type("Q", 45'000'000);
    RunScreen(T9b_Split12GMenu);
    // The DAC started 12 too low: the level ran up to its top, and the servo brought it back.
    const auto& v = unit().vidRegs(0);
    EXPECT_NEAR(v.fifoLevel, 512, 4);
    EXPECT_NEAR(Dac(), 2060, 2);
    EXPECT_EQ(Row(11).substr(24, 1), "1");
    const int shown = std::stoi(Row(6).substr(24, 4));
    EXPECT_NEAR(shown, 512, 4);
}

// With the servo on, a module that stops answering leaves the DAC where it was: a level
// that was not read steers nothing and shows as not read.
TEST_F(VideoToolsTest, ServoNeverSteersFromALevelNotRead) {
    Use(R"({"modules": {"all": {"fifo_equilibrium": 2060}}})");
    unit().SetTracing(false);
    unit().module(0).StopAckAfter(8);
    keys.Type("1");
    keys.Type(" ", 2'000'000); // the message
    keys.Type("Q", 3'000'000);
    RunScreen(T9b_Split12GMenu);
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Row(6).substr(24, 4), "----");
    // Error, integral and output follow from the level: the whole row is not read.
    EXPECT_EQ(Row(7).substr(24, 29), "------- ------- ------ ------");
    EXPECT_EQ(Row(14).substr(24, 4), "0x--");
    // The level was in the middle at the start: the servo had nothing to correct yet.
    EXPECT_NEAR(Dac(), 2048, 2);
}

// A failure belongs to the module that failed: after module A stops answering (mid-screen
// or from the start), F3 chooses C, which is read and strobed with the phase typed or, when
// none was read yet, with C's own.
TEST_F(VideoToolsTest, AModuleChosenAfterADeadOneIsReadAndStrobed) {
    struct Case {
        const char* what;
        int stopAfter;
        std::vector<std::string> keys; // after F3
        std::vector<uint32_t> strobes; // C's last two words to 0x1038
    } cases[] = {
        {"A dies mid-screen, P 3", 8, {"P", "3\r"}, {0xC200, 0x8200}},
        {"A dead from the start, space", 0, {" "}, {0xC100, 0x8100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Use("{}");
        unit().SetTracing(false);
        unit().vidRegs(2).fifoLow = 0x8100; // C's phase select: 2
        unit().module(0).StopAckAfter(c.stopAfter);
        rec.frames.clear();
        keys.Type(" ", 1'000'000); // the message
        keys.Type(KeyF3, 1'500'000);
        for (const auto& k : c.keys) keys.TypeText(k, 2'000'000);
        keys.Type("Q", 3'000'000);
        RunScreen(T9b_Split12GMenu);
        EXPECT_EQ(Errors().size(), 1u);
        const auto& w = unit().vidRegs(2).fifoWrites;
        ASSERT_GE(w.size(), 2u);
        EXPECT_EQ(std::vector<uint32_t>(w.end() - 2, w.end()), c.strobes);
        EXPECT_EQ(Row(1).substr(76, 1), "3");
        EXPECT_EQ(Row(6).substr(24, 4), DecZ(static_cast<int>(unit().vidRegs(2).fifoLevel), 4));
        EXPECT_EQ(Row(9).substr(24, 25),
                  Hex((c.strobes[1] >> 8 & 3) + 1) + "                  0x" + HexZ(c.strobes[1], 4));
        EXPECT_NE(Row(14).substr(24, 4), "0x--");
    }
}

// Choosing the failed module anew asks it again: its failure is said again for that key, and
// its figures stay not read.
TEST_F(VideoToolsTest, AFailedModuleChosenAnewIsAskedAgain) {
    Use("{}");
    unit().SetTracing(false);
    unit().module(0).StopAckAfter(8);
    keys.Type(" ", 1'000'000); // the message
    keys.Type(KeyF1, 1'500'000);
    keys.Type(" ", 2'000'000); // the message again
    keys.Type("Q", 3'000'000);
    RunScreen(T9b_Split12GMenu);
    EXPECT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Row(6).substr(24, 4), "----");
}

} // namespace
} // namespace k7q::test

#include "baseboard/glkmenu.h"

#include "gx_fixture.h"
#include "platform/time.h"
#include "sim/genlock.h"
#include "sim/modgen.h"

namespace k7q::test {
namespace {

class GlkMenuTest : public GxTest {
protected:
    int Glk(int index) { return unit().genlock().regs[index]; }
    int Phase() { return (Glk(2) & 0x7F) << 16 | Glk(1) << 8 | Glk(0); }
    int Dac() { return Glk(17) << 8 | Glk(16); }
    int RefOffset() { return Glk(23) << 16 | Glk(22) << 8 | Glk(21); }
    // Values written to one genlock register, in order.
    std::vector<int> GlkWritesTo(int index) {
        std::vector<int> v;
        int idx = -1;
        for (const auto& t : unit().Trace()) {
            if (!t.write) continue;
            if (t.port == 0x301) idx = t.value;
            if (t.port == 0x300 && idx == index) v.push_back(t.value);
        }
        return v;
    }
    uint32_t ModReg(int slot, uint32_t addr) { return Mod(slot).regs.Peek(addr, 1); }
};

// ---- Standard menu ---------------------------------------------------------------

TEST_F(GlkMenuTest, InvalidWordShowsPlaceholdersAndOnlyAnInitialisationLetsItLeave) {
    Use(R"({"genlock": {"registers": {"8": 0, "9": 0}}})");
    keys.Type(KeyEsc);
    keys.Type(" ");
    keys.Type("Q");
    T9bGlk_StdMenu();
    const auto* f = rec.FindRow(10, "X           ");
    ASSERT_NE(f, nullptr);
    ExpectTexts(f->con, {{11, 30, "X"}, {14, 30, "???"}, {1, 1, "T9B Base Glk"}});
    // Esc stayed; Space initialised 1080p 59.94 level A with the one-line delay.
    EXPECT_EQ(Glk(8), 6);
    EXPECT_EQ(Glk(9), 0xC0);
    EXPECT_EQ(Phase(), 2002);
    const auto* valid = rec.FindRow(10, "1080p60-3GA");
    ASSERT_NE(valid, nullptr);
    EXPECT_EQ(valid->con.RowText(11).substr(29, 1), "1");
    EXPECT_EQ(gOutStd, 6);
    EXPECT_EQ(Row(1), std::string(80, ' ')); // cleared on leaving
}

TEST_F(GlkMenuTest, LiveRowsAndTheSfpStopRequest) {
    keys.Type("T");
    keys.Type("Q");
    T9bGlk_StdMenu();
    const auto* f = rec.FindRow(14, "Stop Request");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.RowText(4).substr(29, 11), "1080p 59.94");
    EXPECT_EQ(f->con.At(4, 30).fg, 10);
    EXPECT_EQ(f->con.RowText(5).substr(29, 2), "11");
    EXPECT_EQ(f->con.RowText(8).substr(29, 4), "2048");
    EXPECT_EQ(f->con.At(8, 30).fg, 14);
    ExpectTexts(f->con, {{10, 30, "1080p60-3GA"}, {12, 30, "4K SQ "}, {13, 30, "10G "}});
    EXPECT_EQ(gSfpTstLoop, -2);
    EXPECT_NE(rec.FindRow(14, "???         "), nullptr); // -1 before T
}

TEST_F(GlkMenuTest, UltraHdCyclesAndTellsTheModule) {
    struct Case {
        int word, after;
    } cases[] = {{0x06, 0x16}, {0x16, 0x36}, {0x36, 0x06}, {0x26, 0x26}};
    for (const auto& c : cases) {
        Use(R"({"genlock": {"registers": {"8": )" + std::to_string(c.word) + "}}}");
        keys.Type("u");
        keys.Type("Q");
        T9bGlk_StdMenu();
        EXPECT_EQ(Glk(8), c.after) << c.word;
        EXPECT_EQ(ModReg(0, 0x1804), static_cast<uint32_t>(c.after)) << c.word;
        EXPECT_EQ(gOutStd, c.after);
    }
}

TEST_F(GlkMenuTest, DigitsDelaySpeedAndEnterWithoutTheGlobalsUpdate) {
    keys.Type("3");
    keys.Type("L");
    keys.Type("s");
    keys.Type("\r");
    T9bGlk_StdMenu();
    EXPECT_EQ(Glk(8), 0x13); // UHD bits kept, code 3
    EXPECT_EQ(Glk(9), 0xE0); // valid, one-line delay, 12G5
    EXPECT_EQ(Phase(), 4800);
    EXPECT_EQ(gOutStd, 0); // Enter leaves without the update
}

TEST_F(GlkMenuTest, GReachesEveryModuleAndFKeysSetTheMonitoringOutput) {
    Use("{}", 0x81);
    keys.Type("2");
    keys.Type("G");
    keys.Type(KeyF2);
    keys.Type("Q");
    T9bGlk_StdMenu();
    for (int s : {0, 7}) {
        EXPECT_EQ(ModReg(s, 0x1804), 0x12u) << s;
        EXPECT_EQ(ModReg(s, 0x106C), 0x82u) << s; // record
        EXPECT_EQ(Mod(s).regs.Peek(0x1840, 4), 2u * 2200 + 64) << s;
        EXPECT_EQ(ModReg(s, 0x1006), 0xA2u) << s;
    }
    EXPECT_TRUE(unit().gen(3).writes.empty());
    EXPECT_EQ(gOutStd, 0x12);
}

TEST_F(GlkMenuTest, VideoStdMenuOpensOnlyForASupportedBoardAndWithHostAccess) {
    // No supported identity read: nothing opens and the key stays.
    gRevG = 0xC0;
    keys.Type("Q");
    VideoStdMenu();
    EXPECT_EQ(rec.FindRow(1, "T9B Base Glk"), nullptr);
    EXPECT_EQ(keys.Pending(), 1u);
    // A supported board: the menu inside host access on and off.
    gRevG = 0xD5;
    VSetDprAccType(0);
    const size_t from = unit().Trace().size();
    VideoStdMenu();
    EXPECT_NE(rec.FindRow(1, "T9B Base Glk"), nullptr);
    EXPECT_EQ(keys.Pending(), 0u);
    // The access types the base board was given (index 15 of its index/data pair).
    std::vector<int> types;
    int index = -1;
    for (size_t i = from; i < unit().Trace().size(); ++i) {
        const auto& t = unit().Trace()[i];
        if (!t.write || t.port < 0x310 || t.port > 0x31F) continue;
        if (t.port & 1)
            index = t.value;
        else if (index == 15)
            types.push_back(t.value);
    }
    EXPECT_EQ(types, (std::vector<int>{1, 0}));
}

// ---- Genlock menu ----------------------------------------------------------------

TEST_F(GlkMenuTest, PhaseEntriesAreCorrectedOnce) {
    struct Case {
        const char* scenario;
        std::vector<std::string> keys;
        int phase;
        const char* message;
    } cases[] = {
        {"{}", {"p", "4504499\r", "+"}, 0, nullptr},
        {"{}", {"p", "5000000\r"}, 495500, nullptr},
        {"{}", {"p", "10000000\r"}, 10000000 - 4504500, nullptr},
        {"{}", {"p", "100\r", "-", KeyPgDn}, 4504500 - 1, nullptr},
        {R"({"genlock": {"input_std": 1}})", {"p", "-1\r"}, 5400000 - 1, nullptr},
        {R"({"genlock": {"registers": {"8": 2, "9": 128}}})", {"P", "1000\r"}, 88, nullptr},
        {R"({"genlock": {"registers": {"8": 0, "9": 128}}})",
         {"P", "1000\r", "x"},
         135,
         "Phase Offset - Std Unknow"},
    };
    for (const auto& c : cases) {
        Use(c.scenario);
        rec.frames.clear();
        for (const auto& k : c.keys) {
            if (k[0] == '\xFF')
                keys.Type(k);
            else
                keys.TypeText(k);
        }
        keys.Type("Q");
        T9bGlk_Menu(0);
        EXPECT_EQ(Phase(), c.phase) << c.keys[1];
        EXPECT_EQ(Glk(2) & 0x80, 0x80);
        EXPECT_EQ(Errors(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(Row(1).substr(0, 13), "Genlock Menu:");
    }
}

TEST_F(GlkMenuTest, DacIsClampedAtBothEnds) {
    keys.TypeText("D4000\r");
    keys.Type(KeyDel);
    keys.Type(KeyCtlLeft); // Del's partner: 4100 is held at 4095
    keys.Type("Q");
    T9bGlk_Menu(0);
    EXPECT_EQ(GlkWritesTo(16).back(), 0xFF);
    EXPECT_EQ(Dac(), 4095);
    EXPECT_EQ(Row(10).substr(23, 4), "4095");
    rec.frames.clear();
    keys.TypeText("D0\r");
    keys.Type(KeyRight);
    keys.Type(KeyX54);
    keys.Type("Q");
    T9bGlk_Menu(0);
    EXPECT_EQ(Dac(), 0);
    EXPECT_EQ(Row(10).substr(23, 4), "0000");
}

TEST_F(GlkMenuTest, RampWithStepZeroHoldsTheDacUntilAKey) {
    // The ramp loop never sleeps, so on the virtual clock the key is there at its first look.
    keys.TypeText("R3\r0\r100\r200\r");
    keys.Type("x");
    keys.Type("Q");
    unit().ClearTrace();
    T9bGlk_Menu(0);
    const auto lo = GlkWritesTo(16);
    // The entry writes 2048, then every ramp write and the final one hold 100.
    ASSERT_GT(lo.size(), 4u);
    EXPECT_EQ(lo.front(), 0);
    for (size_t i = 1; i < lo.size(); ++i) EXPECT_EQ(lo[i], 100) << i;
    EXPECT_EQ(Dac(), 100);
    EXPECT_NE(rec.FindRow(1, "0100"), nullptr);
}

// A step of many writes still ends at a key: the ramp looks for one as it writes, not only
// between steps. A step of no writes is no step and is refused.
TEST_F(GlkMenuTest, ALongRampStepEndsAtAKey) {
    keys.TypeText("R99999999\r0\r100\r200\r");
    keys.Type("x", NowUs() + 200'000); // 0.2 s after: a step lasts some 700 s
    keys.TypeText("R0\r");
    keys.Type(" "); // answers the refusal
    keys.Type("Q");
    unit().ClearTrace();
    T9bGlk_Menu(0);
    const size_t writes = GlkWritesTo(16).size();
    EXPECT_GT(writes, 1000u);
    EXPECT_LT(writes, 200'000u);
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"Number out of range, not taken: 0"});
}

TEST_F(GlkMenuTest, LineInterruptLoopLeavesOnEsc) {
    keys.Type("o");
    keys.Type(KeyEsc);
    keys.Type("Q");
    T9bGlk_Menu(0);
    EXPECT_EQ(GlkWritesTo(19).back(), 1);
    EXPECT_NE(rec.FindRow(1, "Loop Line INT"), nullptr);
    EXPECT_EQ(Row(1).substr(0, 13), "Genlock Menu:"); // drawn again
}

TEST_F(GlkMenuTest, WithModulesOnlyActiveSlotsAreUsed) {
    Use("{}", 0x01);
    Mod(0).regs.Poke(0x1002, 0xA5, 1);
    Mod(0).regs.Poke(0x1003, 7, 1);
    Mod(2).regs.Poke(0x1003, 7, 1);
    keys.Type("Q");
    T9bGlk_Menu(1);
    EXPECT_EQ(ModReg(0, 0x1003), 0u);
    EXPECT_EQ(ModReg(2, 0x1003), 7u); // slot 1 is empty: its write did not go to slot 2
    EXPECT_EQ(Row(16).substr(19, 8), "10100101");
    EXPECT_EQ(Row(17).substr(19, 8), std::string(8, ' '));
    EXPECT_EQ(Row(5).substr(70, 1), "0"); // D-50Hz: a 59.94 input
    EXPECT_EQ(Row(5).substr(14, 1), "1"); // En-VLK
}

TEST_F(GlkMenuTest, AModuleThatDoesNotAnswerShowsNoStatus) {
    Use(R"({"modules": {"slots": {"1": {"never_ack": true}}}})", 0x03);
    Mod(0).regs.Poke(0x1002, 0xA5, 1);
    keys.Type(" ", NowUs() + 10'000); // the message
    keys.Type("Q", NowUs() + 100'000);
    T9bGlk_Menu(1);
    EXPECT_EQ(Row(16).substr(19, 8), "10100101");
    EXPECT_EQ(Row(17).substr(19, 8), "--------");
    EXPECT_EQ(CellAt(17, 20).fg, 12);
}

// ---- Reference-phase editor -------------------------------------------------------

TEST_F(GlkMenuTest, HeldRightStepsOnceWaitsThenRepeats) {
    Locate(3, 7);
    // Passes read the keys every 10 ms: 29 passes with Right held.
    keys.Hold(kScanRight, 5'000, 295'000);
    keys.Hold(kScanEsc, 400'000, 500'000);
    T9bGlk_RefPhaseEdit(20, 0);
    EXPECT_EQ(gRefPhOfs, 4); // pass 1, then passes 27-29
    EXPECT_EQ(RefOffset(), 4);
    EXPECT_EQ(Row(20).substr(0, 29), "Ofs:0000004 Line:0000 Std:6  ");
    EXPECT_EQ(CsrLin(), 3);
    EXPECT_EQ(Pos(), 7);
}

TEST_F(GlkMenuTest, ModifiersMultiplyAndHomeWritesPhaseZero) {
    keys.Hold(kScanRight, 5'000, 15'000);
    keys.Hold(kScanLShift, 5'000, 15'000);
    keys.Hold(kScanCtrl, 5'000, 15'000);
    keys.Hold(kScanDown, 25'000, 35'000);
    keys.Hold(kScanAlt, 25'000, 35'000);
    keys.Hold(kScanEsc, 45'000, 55'000);
    T9bGlk_RefPhaseEdit(20, 0);
    EXPECT_EQ(gRefPhOfs, 1000);
    EXPECT_EQ(gRefPhLine, 10000);
    // The editor's values persist; Home then makes the written phase 0.
    const uint64_t t = NowUs();
    keys.Hold(kScanHome, t + 5'000, t + 15'000);
    keys.Hold(kScanEsc, t + 25'000, t + 35'000);
    T9bGlk_RefPhaseEdit(20, 0);
    EXPECT_EQ(gRefPhOfs, -2002);
    EXPECT_EQ(gRefPhLine, 1);
    EXPECT_EQ(RefOffset(), 0);
    EXPECT_EQ(GlkWritesTo(24).back(), 2002 & 0xFF); // the line period of the input
}

TEST_F(GlkMenuTest, HeldLetterAsksForTheLine) {
    keys.Hold(kScanL, 5'000, 15'000);
    keys.Type("x", 6'000); // flushed before the prompt
    keys.TypeText("12\r", 12'000);
    keys.Hold(kScanEsc, 100'000, 110'000);
    T9bGlk_RefPhaseEdit(20, 0);
    EXPECT_EQ(gRefPhLine, 12);
    EXPECT_EQ(RefOffset(), 12 * 2002);
    EXPECT_EQ(Row(20).substr(0, 11), "Ofs:0000000");
}

TEST_F(GlkMenuTest, HeldLettersRefuseANumberPastAnInt) {
    gRefPhLine = 7;
    gRefPhOfs = 9;
    keys.Hold(kScanL, 5'000, 15'000);
    keys.TypeText("99999999999\r", 12'000);
    keys.Type(" ", 40'000); // answers the refusal
    keys.Hold(kScanO, 300'000, 310'000);
    keys.TypeText("-99999999999\r", 307'000);
    keys.Type(" ", 400'000);
    keys.Hold(kScanEsc, 600'000, 610'000);
    unit().ClearTrace();
    T9bGlk_RefPhaseEdit(20, 0);
    EXPECT_EQ(gRefPhLine, 7);
    EXPECT_EQ(gRefPhOfs, 9);
    EXPECT_EQ(rec.Errors(), (std::vector<std::string>{"Number out of range, not taken: 99999999999",
                                                      "Number out of range, not taken: -99999999999"}));
}

} // namespace
} // namespace k7q::test

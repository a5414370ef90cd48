/*
 * Checks the genlock driver against a simulated unit: standard word, start-up, reference phase,
 * mode table, status texts and line waits. A test seeds registers through a JSON scenario, makes
 * the calls, then reads the result from the simulated registers, the globals, the console or the
 * port trace. The trace matters where the order of writes, or the absence of one, is the point,
 * since final register values show neither. Waits run on the unit's own clock in microseconds, so
 * keys are queued before the call that consumes them, some with a due time.
 */
#include "baseboard/genlock.h"

#include "baseboard/sysdetect.h"
#include "state/globals.h"
#include "sim/genlock.h"
#include "support/fixture.h"

#include <sstream>

namespace k7q::test {
namespace {

class GenlockTest : public K7qTest {
protected:
    // Rebuilds (register, value) pairs from the port trace: a write to 0x301 selects the register,
    // and a write to 0x300 is data for the last one selected. An index of -1 in a pair means data
    // came before any selection. The list covers the whole trace, so clear it first when only one
    // call counts.
    std::vector<std::pair<int, int>> GlkWrites() {
        std::vector<std::pair<int, int>> w;
        int index = -1;
        for (const auto& t : unit().Trace()) {
            if (!t.write) continue;
            if (t.port == 0x301) index = t.value;
            if (t.port == 0x300) w.push_back({index, t.value});
        }
        return w;
    }
};

TEST_F(GenlockTest, OutputStandardWordRoundTrip) {
    int a = 0x11, b = 1, c = 2, v = 0x2016;
    // The flags share register 9 with the word's high byte: a is bit 7 and b is bit 6, giving
    // 0xC0. Bit 13 of 0x2016 would spill into that byte as 0x20, so the word is cut to 0x0016
    // before it is written.
    T9bGlk_WrOutStd(a, b, c, v);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(c, 0); // masked in place
    EXPECT_EQ(v, 0x0016);
    EXPECT_EQ(unit().genlock().regs[8], 0x16);
    EXPECT_EQ(unit().genlock().regs[9], 0xC0);
    int A, B, C, V;
    T9bGlk_RdOutStd(A, B, C, V);
    EXPECT_EQ(A, 1);
    EXPECT_EQ(B, 1);
    EXPECT_EQ(C, 0);
    EXPECT_EQ(V, 0x16);
}

TEST_F(GenlockTest, InitWritesItsRegistersInOrder) {
    int a = 1, b = 1, c = 0, v = 3; // 1080i 50 with the one-line delay
    T9bGlk_Init(a, b, c, v);
    // Order is part of the check, so the vectors are compared whole. Values wider than a byte are
    // split: 4800 is 0x12C0, sent as 0x12 then 0xC0; 511 is 1 and 255; 2048 is 8 and 0. Bit 7 of
    // register 2 is set beside the phase's top bits, which are 0 here.
    std::vector<std::pair<int, int>> want = {
        {2, 0x80}, {1, 4800 >> 8}, {0, 4800 & 0xFF}, // one line of 1080i 50
        {4, 1},    {5, 255},                         // line interrupt at 511
        {3, 0x40}, {8, 3},  {9, 0xC0},               // Std, then the output standard
        {17, 8},   {16, 0},                          // locked, DAC 2048: written back
        {18, 51},  {19, 0}, {20, 255},
    };
    EXPECT_EQ(GlkWrites(), want);
}

TEST_F(GenlockTest, InitLeavesTheDacAloneOutsideItsRangeOrUnlocked) {
    // Register 17 is the DAC's high byte and 16 its low one: 3 * 256 + 232 = 1000. Both limits are
    // exclusive, so 1001 and 2999 are written back while 1000 and 3000 are not.
    struct Case {
        const char* scenario;
        bool written;
    } cases[] = {
        {R"({"genlock": {"registers": {"16": 232, "17": 3}}})", false},  // 1000
        {R"({"genlock": {"registers": {"16": 233, "17": 3}}})", true},   // 1001
        {R"({"genlock": {"registers": {"16": 183, "17": 11}}})", true},  // 2999
        {R"({"genlock": {"registers": {"16": 184, "17": 11}}})", false}, // 3000
        {R"({"genlock": {"locked": false}})", false},
    };
    for (const auto& cs : cases) {
        UseScenario(cs.scenario);
        int a = 1, b = 0, c = 0, v = 22;
        T9bGlk_Init(a, b, c, v);
        bool written = false;
        for (const auto& [i, val] : GlkWrites()) written = written || i == 16 || i == 17;
        EXPECT_EQ(written, cs.written) << cs.scenario;
    }
}

TEST_F(GenlockTest, VideoModeVariablesFollowTheOutputStandard) {
    struct Case {
        int word;
        int g50Hz, gn1125, gHdMd, gStdExt, gStd;
    } cases[] = {
        {22, 0, 0, 1, 0x95, 8},     // 1080p 59.94 level A, UHD mode 1
        {3, 1, 0, 1, 0, 9},         // 1080i 50
        {4, 0, 1, 1, 0, 10},        // 720p 59.94
        {1, 1, 1, 0, 0, 3},         // 625i
        {0x2E, 0, 0, 0, 0, 0},      // 1080p level B: neither HD nor 3G-A
    };
    for (const auto& cs : cases) {
        int a = 1, b = 0, c = 1, v = cs.word;
        T9bGlk_WrOutStd(a, b, c, v);
        // Bit 0 is set beforehand so that the 0x81 below proves the update adds bit 7 and keeps
        // the other bits.
        gT9bStartFeat = 0x01;
        T9bGlk_UpdStdGlobals();
        EXPECT_EQ(g50Hz, cs.g50Hz) << cs.word;
        EXPECT_EQ(gn1125, cs.gn1125) << cs.word;
        EXPECT_EQ(gHdMd, cs.gHdMd) << cs.word;
        EXPECT_EQ(gStdExt, cs.gStdExt) << cs.word;
        EXPECT_EQ(gStd, cs.gStd) << cs.word;
        EXPECT_EQ(gOutStd, cs.word);
        EXPECT_EQ(gT9bStartFeat, 0x81);
    }
}

TEST_F(GenlockTest, StartUpInitialisesAnUninitialisedBlock) {
    // With register 9 at 0 its valid bit, bit 7, is clear, which makes the start-up check write
    // standard 22 itself.
    UseScenario(R"({"genlock": {"registers": {"8": 0, "9": 0}}})");
    ChkGlk(1, 22);
    EXPECT_EQ(unit().genlock().regs[8], 22);
    EXPECT_EQ(unit().genlock().regs[9], 0x80);
    EXPECT_EQ(unit().genlock().regs[18], 50);
    EXPECT_EQ(gStdExt, 0x95);
    EXPECT_EQ(gOutStd, 22);
}

TEST_F(GenlockTest, ReferencePhaseWrapsIntoOneFrame) {
    struct Case {
        int offset;
        int want;
    } cases[] = {{-5000, 7012}, {-20000, 4'504'500 - 7988}};
    // The phase is 3 lines of 4004 plus the offset: 12012 - 5000 = 7012. With -20000 the sum is
    // -7988, so one frame of 4504500 is added to bring it back into range.
    for (const auto& cs : cases) {
        unit().ClearTrace();
        int period = 0;
        T9bGlk_CalcRefPhase(2, 2, cs.offset, 3, period);
        EXPECT_EQ(period, 4004);
        auto w = GlkWrites();
        ASSERT_EQ(w.size(), 5u);
        EXPECT_EQ(w[0].second << 16 | w[1].second << 8 | w[2].second, cs.want);
        EXPECT_EQ(w[3].second << 8 | w[4].second, 4004);
    }
}

TEST_F(GenlockTest, GlkModeTableAndInvalidMode) {
    T9bGlk_GlkMode(7);
    EXPECT_EQ(unit().genlock().regs[3], 0xA1);
    EXPECT_EQ(unit().genlock().regs[18], 0x23);
    keys.Type("x");
    // Mode 7 has just left 0xA1 and 0x23 behind, so the zeros show that an invalid mode clears
    // both registers instead of keeping the previous mode.
    T9bGlk_GlkMode(12);
    EXPECT_EQ(unit().genlock().regs[3], 0);
    EXPECT_EQ(unit().genlock().regs[18], 0);
}

TEST_F(GenlockTest, InputStatusTexts) {
    UseScenario(R"({"genlock": {"input_std": 3}})");
    std::string in, lock, locked, ints;
    T9bGlk_InStdText(in, lock, locked, ints);
    EXPECT_EQ(in, "1080i 50.00");
    EXPECT_EQ(lock, "11");
    EXPECT_EQ(locked, "1");
    EXPECT_EQ(ints.size(), 8u);
    UseScenario(R"({"genlock": {"input_std": -1}})");
    T9bGlk_InStdText(in, lock, locked, ints);
    // Padded to 11 characters, the width of "1080i 50.00", so it fully covers a longer text drawn
    // earlier in the same place.
    EXPECT_EQ(in, "No Signal  ");
    EXPECT_EQ(lock, "00");
    EXPECT_EQ(locked, "0");
}

TEST_F(GenlockTest, LineWaitsFollowTheCounter) {
    int field = -1;
    ASSERT_TRUE(VidLine_Wait(40, field));
    int f = 0, line = 0;
    unit().genlock().Counter(line, f);
    EXPECT_GT(line / 4, 40);
    EXPECT_LE(line / 4, 42);
    EXPECT_EQ(f, field);
    // Already past the line: the wait runs into the next field.
    ASSERT_TRUE(VidLine_WaitFld(1 - f, 10));
    unit().genlock().Counter(line, f);
    EXPECT_NE(f, field);
    uint64_t t0 = unit().NowUs();
    EXPECT_EQ(VidFrm_WaitN(3), 0);
    // The wait starts somewhere inside a frame, so the first of the three may be cut short; only
    // two full ones are certain.
    EXPECT_GT(unit().NowUs() - t0, 2u * 16683); // at least two frames of 59.94 Hz went by
}

TEST_F(GenlockTest, CounterCheckOnAHealthyUnitReportsOnlyTheFieldWraps) {
    keys.Type("x", 1'000'000'000); // answers the closing key wait
    T9bGlk_ChkVcnt();
    // Every entry of the report is "prev:field line:field"; on a running counter the line
    // only jumps where a field ends and the next one starts at line 0.
    std::string report;
    // Rows are joined without a separator so that an entry broken at the right edge is read as one
    // piece.
    for (int r = 1; r <= 25; ++r) {
        std::string row = Row(r);
        if (row.find("Press any key") != std::string::npos) break;
        report += row;
    }
    std::istringstream in(report);
    std::string prev, next;
    int entries = 0;
    while (in >> prev >> next) {
        ++entries;
        EXPECT_NE(prev.find(':'), std::string::npos) << prev;
        EXPECT_EQ(next.substr(0, next.find(':')), "0") << prev << " " << next;
        // stoi stops at the colon and yields the line number alone. A jump from a low line would
        // mean the counter skipped inside a field.
        EXPECT_GE(std::stoi(prev), 200) << prev << " " << next;
    }
    EXPECT_GT(entries, 0); // 20000 reads span several fields
}

TEST_F(GenlockTest, StuckCounterEndsTheWaitWithAMessage) {
    UseScenario(R"({"genlock": {"counter_stuck": true}})");
    keys.Type("x", 1'000'000'000); // answers the message
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    int field = 0;
    EXPECT_FALSE(VidLine_Wait(10, field));
    // Answering the first message moved the clock to the first key's due time, so this one is set
    // relative to the present.
    keys.Type("y", NowUs() + 1'000'000);
    EXPECT_EQ(VidFrm_WaitN(1), -1);
    // The recorder is a local object, so the console must let go of it before the test returns.
    SetConsolePresenter(nullptr);
    EXPECT_NE(rec.FindRow(24, "VidLine_Wait - Genlock line counter stopped"), nullptr);
}

TEST_F(GenlockTest, EscLeavesALineWait) {
    UseScenario(R"({"genlock": {"counter_stuck": true}})");
    keys.Type(KeyEsc);
    int field = 0;
    EXPECT_FALSE(VidLine_Wait(10, field));
    // A short trace shows that Esc ended the wait, not the stopped-counter check after many more
    // reads.
    EXPECT_LT(unit().Trace().size(), 10000u);
    // The Esc stays for the caller's own key poll.
    EXPECT_EQ(Inkey(), KeyEsc);
}

TEST_F(GenlockTest, OtherKeysStayForTheCaller) {
    keys.Type("x");
    int field = 0;
    ASSERT_TRUE(VidLine_Wait(40, field));
    EXPECT_TRUE(VidLine_WaitAny(20));
    EXPECT_EQ(Inkey(), "x");
}

} // namespace
} // namespace k7q::test

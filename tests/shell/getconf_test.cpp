/*
 * Runs GetConf against a simulated unit and checks which modules it brings up, how it power-cycles
 * late ones, and what it shows and accepts from the keyboard meanwhile. A scenario sets how many
 * power cycles a slot needs, scripted keys arrive at times on a virtual microsecond clock, and
 * results are read from the globals, the port trace and the recorded screen frames. A scenario
 * must be loaded and keys queued before GetConf is called, because the call runs through its waits
 * and prompts before it returns.
 */
#include "baseboard/sysdetect.h"

#include "state/globals.h"
#include "sim/modfpga.h"
#include "support/fixture.h"

namespace k7q::test {
namespace {

class GetConfTest : public K7qTest {
protected:
    int PowerOffs() {
        // Power-off commands: three 0x20 bytes to a power PIC's transmit register.
        int n = 0;
        for (const auto& t : unit().Trace()) n += t.write && (t.port == 0x310 || t.port == 0x312) && t.value == 0x20;
        // Integer division drops an incomplete group: seven matching bytes would still count as
        // two commands.
        return n / 3;
    }
};

TEST_F(GetConfTest, HealthyUnitStartsAllModules) {
    GetConf(255, 0);
    EXPECT_EQ(gModAct, 0xFF);
    EXPECT_EQ(gPort2A5Ok, 1);
    EXPECT_EQ(gDprAccType, 1);
    EXPECT_TRUE(unit().module(0).Responds());
}

TEST_F(GetConfTest, MaskZeroNeverWaits) {
    uint64_t t0 = NowUs();
    GetConf(0, 0);
    EXPECT_EQ(gModAct, 0);
    // The limit is one second of virtual time, so the result does not depend on the speed of the
    // host.
    EXPECT_LT(NowUs() - t0, 1'000'000u);
}

TEST_F(GetConfTest, LateModulesArePowerCycledUpToFiveTimes) {
    for (int cycles = 0; cycles <= 5; ++cycles) {
        UseScenario(R"({"power_pics": {"slots": {"3": {"boot_after_cycles": )" + std::to_string(cycles) + "}}}}");
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        GetConf(255, 0);
        SetConsolePresenter(nullptr);
        EXPECT_EQ(gModAct, 0xFF) << cycles;
        // With cycles = 2 the trace must hold six 0x20 bytes, giving 2; with cycles = 0 it must
        // hold none.
        EXPECT_EQ(PowerOffs(), cycles) << cycles;
        // The first retry names every slot; later ones only the late module, the only
        // one still being watched.
        const std::string notice = " -  - Power Off and Retry (F9=Debug Q=End) ";
        if (cycles > 0) {
            // Slot 3 is the fourth character from the left, so slot 0 comes first here, whereas
            // the gModAct row in DetectionScreen puts bit 7 first.
            EXPECT_NE(rec.FindRow(24, "Retry 1" + notice + "11101111"), nullptr) << cycles;
        }
        if (cycles > 1) {
            EXPECT_NE(rec.FindRow(24, "Retry " + std::to_string(cycles) + notice + "---0----"), nullptr) << cycles;
        }
    }
}

TEST_F(GetConfTest, ModuleStillDownAfterFiveRetriesIsFatal) {
    // Six cycles is one more than the five retries allowed, the smallest value that must fail.
    UseScenario(R"({"power_pics": {"slots": {"3": {"boot_after_cycles": 6}}}})");
    keys.Type("x", 1'000'000'000); // long after the last retry: answers the fatal message
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    EXPECT_EQ(ExpectEnd([] { GetConf(255, 0); }), 0);
    SetConsolePresenter(nullptr);
    EXPECT_NE(rec.FindRow(24, "Fatal Error - Some QZ27T module not responding: ---0----"), nullptr);
    EXPECT_NE(rec.FindRow(24, "Retry 5 - "), nullptr);
    EXPECT_EQ(rec.FindRow(24, "Retry 6 - "), nullptr);
    EXPECT_EQ(PowerOffs(), 5);
    EXPECT_EQ(TakeNotices(),
              std::vector<std::string>{"Fatal Error - Some QZ27T module not responding: ---0----"});
}

class GetConfKeysTest : public GetConfTest {
protected:
    uint64_t FirstNotice() {
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        // The program's end may surface as an exception; catching it here ensures the presenter is
        // detached before the local recorder goes out of scope.
        try {
            GetConf(255, 0);
        } catch (...) {
        }
        SetConsolePresenter(nullptr);
        const auto* f = rec.FindRow(24, "Retry 1 - ");
        // Zero means the notice never appeared, which is why callers assert a time above zero
        // before scheduling keys from it.
        return f ? f->us : 0;
    }
    // Runs once with a late module to learn when the first retry notice shows, then starts
    // over on a fresh unit and clock; returns that time.
    uint64_t NoticeTimeThenStartOver() {
        const char* late = R"({"power_pics": {"slots": {"3": {"boot_after_cycles": 1}}}})";
        UseScenario(late);
        uint64_t at = FirstNotice();
        UseScenario(late);
        // The clock has to restart along with the unit, otherwise a key scheduled relative to the
        // returned time would already be due when the second run begins.
        clock = VirtualClock();
        IniGlobalVar();
        return at;
    }
};

TEST_F(GetConfKeysTest, QAtTheRetryNoticeEndsTheProgram) {
    uint64_t at = NoticeTimeThenStartOver();
    ASSERT_GT(at, 0u);
    // One second after the notice appears, the key finds it still up; the zero power-offs below
    // show that the notice comes before the power-off command.
    keys.Type("q", at + 1'000'000);
    EXPECT_EQ(ExpectEnd([] { GetConf(255, 0); }), 0);
    EXPECT_EQ(PowerOffs(), 0);
}

TEST_F(GetConfKeysTest, DebugScreenRedrawsOnSpaceAndEscGoesOnWithTheRetry) {
    uint64_t at = NoticeTimeThenStartOver();
    ASSERT_GT(at, 0u);
    // All three keys fall due at the same moment, so their queue order decides: F9 opens the debug
    // screen, Space redraws it, Esc returns to the retry.
    keys.Type(KeyF9, at + 1'000'000);
    keys.Type(" ", at + 1'000'000);
    keys.Type(KeyEsc, at + 1'000'000);
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    GetConf(255, 0);
    SetConsolePresenter(nullptr);
    EXPECT_NE(rec.FindRow(23, "<R>Reset Y5  <P>PicMenu  < >New T9BDetect_Status  <ESC>"), nullptr);
    EXPECT_EQ(PowerOffs(), 1);
    EXPECT_EQ(gModAct, 0xFF);
}

TEST_F(GetConfTest, DetectionScreen) {
    keys.Type("x", 100'000'000); // after the boot wait
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    GetConf(0x7F, 1);
    rec.Finish();
    SetConsolePresenter(nullptr);
    EXPECT_EQ(gModAct, 0x7F);
    // The screen as it stood when the key was asked for.
    const ScreenRecorder::Frame* f = nullptr;
    int r = 0;
    // There is no early exit, so the last frame containing the row wins, and r is the row within
    // that same frame.
    for (const auto& fr : rec.frames)
        for (int i = 1; i <= 25; ++i)
            if (fr.con.RowText(i).rfind("gModAct........: ", 0) == 0) {
                f = &fr;
                r = i;
            }
    ASSERT_NE(f, nullptr);
    const Console& con = f->con;
    EXPECT_EQ(con.RowText(r).substr(0, 25), "gModAct........: 01111111");
    // The label with its colon and space fills 17 columns, so column 18 is the first mask digit,
    // and 17 + 8 digits gives the 25 characters compared above.
    EXPECT_EQ(con.At(r, 18).fg, 14);
    EXPECT_EQ(con.At(r, 1).fg, 7);
    // Rows are addressed relative to r, so the check depends on their spacing and not on where the
    // block sits on the screen.
    EXPECT_EQ(con.RowText(r - 3).substr(0, 25), "EnRunQZ27t.....: 01111111");
    EXPECT_EQ(con.RowText(r - 4).substr(0, 20), "nMod0-nMod1....: 0-7");
    // Then the screen is cleared.
    EXPECT_EQ(Row(1), std::string(80, ' '));
}

} // namespace
} // namespace k7q::test

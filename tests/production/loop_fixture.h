// Modules running a loop-back test image, the interface boards listed, and the screens'
// runner.
#pragma once

#include "baseboard/gx_fixture.h"
#include "e2e/answerer.h"
#include "e2e/boardfaults.h"
#include "hwaccess/failrule.h"
#include "hwaccess/ifdetect.h"
#include "platform/keyboard.h"
#include "production/loopscreens.h"
#include "production/loopsetup.h"
#include "sim/loopback.h"
#include "sim/modfpga.h"
#include "sim/xcvr.h"
#include "state/globals.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace k7q::test {

// The colours the loop screens mark a pass and a failure with.
constexpr int kGreen = 10, kRed = 12;
constexpr const char* kTestImage = "Test_fpll_6G^T9B^ABCD12340000F000.rbf.gz";

class LoopTest : public GxTest {
protected:
    void SetUp() override {
        GxTest::SetUp();
        Boot();
    }
    // Every module runs the test image; the boards are listed as the launchers list them.
    void Boot(int active = 0xFF) {
        for (int s = 0; s < 8; ++s) unit().module(s).proc.running = kTestImage;
        Prepare(active);
        gT9bPresent = 1; // as the base-board detection leaves it, so that the list scans
        // The list's traffic is no test's subject; untraced, the time-outs of a unit without
        // boards cost little.
        const bool tracing = unit().Tracing();
        unit().SetTracing(false);
        int sx = 0;
        Zqva_BrdList(sx, 1, 0, 0);
        unit().SetTracing(tracing);
    }
    void Use(const std::string& json, int active = 0xFF) {
        UseScenario(json);
        // A new unit: nothing is known of its boards yet, and nothing of it has failed.
        gTqvaPresPat = 0x3FF;
        gTqvaSeenPat = gTqvaLoaderPat = gTqvaMutePat = 0;
        ForgetFailures();
        Boot(active);
    }
    // The unit with board A as a case has it (its scenario entry); silenced later, its PIC
    // answers until its next debug command and nothing after it.
    void UseBoardA(const std::string& board, bool silencedLater) {
        Use(R"({"ifboards": {"slots": {"0": )" + board + "}}}");
        if (silencedLater) SilencePic(*unit().ifBoards().slot(0).pic);
    }
    // The launchers' set-up at 1080p 3G.
    void SetUpStd(int std = 0x06) {
        gOutStd = std;
        LpTst_SetStd(0, std, 255);
        LpTst_SetPat(0, kPatStd, 255);
        LpTst_IniStd(0, std, 67, 67, 67, 255);
    }
    void RunScreen(const std::function<void()>& f) {
        try {
            f();
        } catch (const NoMoreKeys&) {
            ADD_FAILURE() << "the screen did not leave on its key";
        }
        rec.Finish();
    }
    // The serial link screen as the /AUTO launcher runs it, until its keys end it; and the
    // frames of its passes, in order.
    void RunSerLnk() {
        RunScreen([] {
            int rx = 0, tx = 0, a = 0, b = 0, p = 0;
            std::string title = "Test_fpll_xG ";
            LpTst_SerLnk(0, title, gLpReg10600, gOutStd, rx, tx, a, b, p);
        });
    }
    std::vector<const ScreenRecorder::Frame*> SerLnkPasses() const {
        std::vector<const ScreenRecorder::Frame*> passes;
        for (const auto& f : rec.frames)
            if (f.con.RowText(1).find("Tqva Serial Link MDCBA:") != std::string::npos) passes.push_back(&f);
        return passes;
    }
    // The recorded frames that show a pass: each pass sleeps once before its key read.
    int TitleBg(const ScreenRecorder::Frame& f) const { return f.con.At(1, 1).bg; }
    std::string Cell(const ScreenRecorder::Frame& f, int row, int col, int len) const {
        return f.con.RowText(row).substr(col - 1, len);
    }
    // A time this far after now, on the clock the scripted keys follow.
    uint64_t Later(uint64_t us) const {
        return std::max(NowUs(), const_cast<LoopTest*>(this)->unit().ClockUs()) + us;
    }
    sim::LoopBack& lb() { return unit().loopBack(); }
    // Runs f with every message answered at once.
    void Answered(const std::function<void()>& f) {
        Answerer technician(keys);
        SetKeyboard(&technician);
        f();
        SetKeyboard(&keys);
    }
    // The unit set up afresh by `prepare` and `run` on it healthy, to count the commands the
    // module in `slot` takes; then, afresh each time, the module dying after each eighth of
    // them, `judge` looking at each such run.
    void AtDeathPoints(int slot, const std::function<void()>& prepare, const std::function<void()>& run,
                       const std::function<void()>& judge) {
        prepare();
        unit().SetTracing(false); // a dead module's time-outs are polls by the thousand
        const int before = unit().module(slot).Acted();
        run();
        const int total = unit().module(slot).Acted() - before;
        ASSERT_GT(total, 8);
        for (int i = 1; i < 8; ++i) {
            const int after = total * i / 8;
            SCOPED_TRACE("module " + std::to_string(slot + 1) + " dies after " + std::to_string(after) + " of " +
                         std::to_string(total));
            prepare();
            unit().module(slot).DieAfter(after);
            unit().SetTracing(false);
            run();
            judge();
        }
    }
};

} // namespace k7q::test

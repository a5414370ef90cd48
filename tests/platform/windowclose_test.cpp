// Closing the graphics window from the window manager, on every graphics screen the menus
// open: the screen is left as with its own Esc, and the program goes on at the menu it was
// opened from. One session on the shipped unit under one virtual display.
#include "e2e/shipped_unit.h"
#include "platform/gfx.h"
#include "platform/gfx_sdl.h"
#include "platform/ports.h"
#include "state/globals.h"
#include "support/wmclose.h"
#include "support/xvfb.h"

#include <algorithm>
#include <deque>
#include <filesystem>

namespace k7q::test {
namespace {

constexpr const char* kMainMenuRow = "0 Tst ZJ TSD   - PMA Menu";

struct WindowCase {
    const char* name;
    std::vector<std::string> open; // from the main menu to the screen
    std::string back;              // a row of the menu the screen was opened from
    std::vector<std::string> home; // from that menu back to the main menu
};

bool Shows(const std::string& text) {
    for (int r = 1; r <= kConRows; ++r)
        if (ScreenText(r).find(text) != std::string::npos) return true;
    return false;
}

// Types each case's keys from the main menu, closes the window from the window manager as
// soon as the screen has opened it, and watches the screen go: no key is typed between the
// close and the menu's showing. A case that goes wrong ends the run (no more keys); the
// next run starts with the next case.
class WindowCloser : public Keyboard {
public:
    explicit WindowCloser(std::vector<WindowCase> cases) : cases_(std::move(cases)) {}

    std::string Inkey() override {
        Tick();
        // A screen that polls without a key wait would poll an ended script for ever.
        if (Exhausted()) throw NoMoreKeys();
        if (!Due()) return "";
        std::string k = queue_.front();
        queue_.pop_front();
        lastKeyUs_ = Now();
        return k;
    }
    bool KeyWaiting() override {
        Tick();
        return Due();
    }
    std::string PeekKey() override { return KeyWaiting() ? queue_.front() : ""; }
    bool Exhausted() override { return queue_.empty() && (abandoned_ || finished_); }

    // A new run after one that ended: from its main menu on.
    void Restart() {
        abandoned_ = false;
        queue_.clear();
        phase_ = Phase::Home;
        sinceUs_ = Now();
    }
    bool AllTried() const { return next_ == cases_.size() && (finished_ || abandoned_); }
    std::vector<std::string> failures;

private:
    enum class Phase { Home, Opening, Closing, Left };
    static constexpr uint64_t kSecUs = 1'000'000, kStepUs = kSecUs / 2;

    // As a scripted keyboard's: the later of the program's clock and the unit's, which alone
    // moves while a screen polls the unit without sleeping.
    static uint64_t Now() { return std::max(NowUs(), CurrentPorts().ClockUs()); }
    bool Due() const { return !queue_.empty() && Now() >= lastKeyUs_ + kStepUs; }

    void Fail(const std::string& why) {
        std::string rows;
        for (int r = 1; r <= kConRows; ++r)
            if (const std::string t = ScreenText(r); t.find_first_not_of(' ') != std::string::npos)
                rows += "\n      " + t;
        failures.push_back(std::string(cases_[next_ - 1].name) + ": " + why + "; the screen:" + rows);
        queue_.clear();
        abandoned_ = true;
        phase_ = Phase::Home;
    }

    void Tick() {
        const uint64_t now = Now();
        const WindowCase* c = next_ > 0 ? &cases_[next_ - 1] : nullptr;
        switch (phase_) {
        case Phase::Home:
            if (abandoned_ || !queue_.empty()) return;
            if (!Shows(kMainMenuRow)) {
                if (now - sinceUs_ > 60 * kSecUs) Fail("the keys back did not reach the main menu");
                return;
            }
            if (next_ == cases_.size()) {
                finished_ = true;
                return;
            }
            queue_.assign(cases_[next_].open.begin(), cases_[next_].open.end());
            ++next_;
            phase_ = Phase::Opening;
            sinceUs_ = now;
            return;
        case Phase::Opening:
            if (GfxInWindow()) {
                queue_.clear();
                if (const std::string why = CloseFromWindowManager(GfxWindowForTests()->Raw()); !why.empty())
                    return Fail("the window could not be closed: " + why);
                phase_ = Phase::Closing;
                sinceUs_ = now;
            } else if (queue_.empty() && now - sinceUs_ > 60 * kSecUs) {
                Fail("no window opened");
            }
            return;
        case Phase::Closing:
            if (!GfxIsOpen()) {
                phase_ = Phase::Left;
                sinceUs_ = now;
            } else if (now - sinceUs_ > 30 * kSecUs) {
                Fail("the screen was not left within 30 s of the window's close");
            }
            return;
        case Phase::Left:
            // The menu has had a second to draw itself and wait for its key.
            if (now - sinceUs_ < kSecUs) return;
            if (GfxIsOpen()) return Fail("the graphics screen opened again");
            if (!Shows(c->back)) return Fail("not back at the menu that shows \"" + c->back + "\"");
            queue_.assign(c->home.begin(), c->home.end());
            phase_ = Phase::Home;
            sinceUs_ = now;
            return;
        }
    }

    std::vector<WindowCase> cases_;
    size_t next_ = 0;
    Phase phase_ = Phase::Home;
    std::deque<std::string> queue_;
    uint64_t lastKeyUs_ = 0, sinceUs_ = 0;
    bool abandoned_ = false, finished_ = false;
};

class WindowCloseTest : public ShippedUnitTest {
protected:
    void SetUp() override {
        ShippedUnitTest::SetUp();
        // The program directory as installed: the firmware list, register sets and help
        // files beside the program.
        std::filesystem::copy(K7Q_DATA_DIR, progDir, std::filesystem::copy_options::recursive);
        const std::string why = display_.Start();
        if (why.rfind("Xvfb is not installed", 0) == 0) GTEST_SKIP() << why;
        ASSERT_EQ(why, "");
        SetGfxBackend(GfxBackend::Auto);
        SetGfxPngDir("");
    }
    void TearDown() override {
        GfxClose();
        display_.Stop();
        ShippedUnitTest::TearDown();
    }
    VirtualDisplay display_;
};

TEST_F(WindowCloseTest, EveryGraphicsScreenIsLeftWhenItsWindowIsClosedAndTheProgramGoesOn) {
    // The test screen (4) is left with Q; the menus below it with Esc.
    const std::string esc = KeyEsc;
    WindowCloser closer({
        {"PMA grid", {"-"}, kMainMenuRow, {}},
        {"picture viewer", {"4", "L", "D"}, "<D> Display Pict", {esc, "Q"}},
        {"waveforms", {"4", "L", "E"}, "<E> Waveform", {esc, "Q"}},
        {"zoomed waveforms", {"4", "L", "Z"}, "<Z> Zomm Waveform", {esc, "Q"}},
        {"10GbE menu 1 eye", {"4", "D", "G", "C"}, "Tst 10Gbe Menu1", {esc, esc, "Q"}},
        {"10GbE menu eye", {"4", "D", "H", "C"}, "Test 10Gbe Menu", {esc, esc, "Q"}},
        {"TQVA GS registers and eyes",
         {"4", "I", KeyF5, "*", "E"},
         "<G> Get Register config",
         {esc, esc, "Q"}},
        {"GS production screen", {"4", KeyF5, "."}, "<.>  Prod 6J9W", {"Q"}},
        {"MACOM registers and eyes", {"4", "I", KeyF8, "*", "E"}, "<E> Edit Register", {esc, esc, "Q"}},
        {"LMH eyes", {"4", "I", KeyF7, "*", "E"}, "<D> Dump Reg", {esc, esc, "Q"}},
        // Opened on module 7's LMH board, whose PIC refuses the retimer screen's port read:
        // the message saying so is up when the window is closed.
        {"DF410 8Z registers and eyes", {"4", "I", KeyF7, "G", "E"}, "<E> Edit Register 8Z", {esc, esc, "Q"}},
        {"ZQVA GS registers and eyes", {"S", "G", KeyF1}, "<G> Generic GSxxx", {esc, esc}},
        {"DF410 retimer and module eyes", {"S", "D", KeyF1}, "ZQVA DF410 Menu", {esc, esc}},
        {"all-module eyes", {"S", "D", KeyF9, "Y"}, "SFP Status T9b", {esc, esc, esc}},
    });
    SetKeyboard(&closer);
    std::ifstream in(K7Q_DATA_DIR "/sim/default.json");
    std::stringstream shipped;
    shipped << in.rdbuf();
    for (int runs = 0; runs < 15 && !closer.AllTried(); ++runs) {
        // After a case that went wrong, a unit as it starts: not one left in the middle of
        // that screen.
        if (runs > 0) UseScenario(shipped.str());
        unit().SetTracing(false);
        closer.Restart();
        EXPECT_EQ(RunProgram(), -1) << "the program ended";
        GfxClose();
    }
    std::string all;
    for (const auto& f : closer.failures) all += "\n  " + f;
    EXPECT_TRUE(closer.AllTried());
    EXPECT_TRUE(closer.failures.empty()) << all;
}

} // namespace
} // namespace k7q::test

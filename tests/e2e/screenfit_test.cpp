// Every screen a walk of the menus reaches keeps its text inside 80x25: no print runs past
// column 80, so nothing wraps onto the next row, or scrolls the screen from row 25, where
// the screen did not ask for a line end. Screens that scroll on purpose do it with line
// ends, which are fine.
#include "e2e/shipped_unit.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "support/fixture.h"

#include <fstream>
#include <sstream>

namespace k7q::test {
namespace {

std::string KeyName(const std::string& k) {
    if (k.size() == 2 && k[0] == '\xFF') return "scan " + std::to_string(static_cast<unsigned char>(k[1]));
    if (k == "\r") return "Enter";
    if (k == KeyEsc) return "Esc";
    return k;
}

// One walk for each main-menu key that opens a menu or a screen, but 5 and F, whose walks
// take long.
class ScreenFitTest : public ShippedUnitTest, public ::testing::WithParamInterface<std::string> {
protected:
    void TearDown() override {
        SetConsoleWrapHook(nullptr);
        ShippedUnitTest::TearDown();
    }
};

// The main-menu key opens its menu or screen, and there each key of the walk is tried once,
// followed by Esc twice to come back and Enter for a prompt it may have left open.
TEST_P(ScreenFitTest, NoScreenAWalkOfTheMenusReachesPrintsPastColumn80) {
    const std::string top = GetParam();
    std::vector<std::string> found;
    std::vector<std::string> sub;
    for (char c : std::string("0123456789ABCDEFGHIJKLMNOPRSTUVWXYZ-+*?#. ")) sub.emplace_back(1, c);
    for (const std::string& k : {KeyF1, KeyF2, KeyF9, KeyF10, KeyUp, KeyDown, KeyPgDn}) sub.push_back(k);

    unit().SetTracing(false); // a long session's trace would fill the memory
    // The walk keys, from after start-up, half a second apart; which one is being tried is
    // known from the time.
    const uint64_t start = NowUs() + 30 * kSec, step = kSec / 2;
    uint64_t at = start;
    for (const auto& s : sub)
        for (const std::string& k : {top, s, KeyEsc, KeyEsc, std::string("\r")}) keys.Type(k, at += step);
    const auto tried = [&] {
        const uint64_t now = NowUs();
        const size_t i = now <= start ? 0 : (now - start - 1) / (5 * step);
        return i < sub.size() ? sub[i] : std::string("the end");
    };
    SetConsoleWrapHook([&](int row) {
        const std::string where = "main menu " + KeyName(top) + " then " + KeyName(tried()) + ", row " + std::to_string(row);
        for (const auto& f : found)
            if (f.rfind(where, 0) == 0) return;
        found.push_back(where + ": " + ScreenText(row));
    });
    // A key that ends the program as it is meant to: the technician starts it again.
    for (int runs = 0; runs < 5 && !keys.Exhausted(); ++runs) RunProgram();
    std::string all;
    for (const auto& f : found) all += "\n  " + f;
    EXPECT_TRUE(found.empty()) << "text past column 80:" << all;
}

std::vector<std::string> MainMenuKeys() {
    std::vector<std::string> out;
    for (char c : std::string("01234678-?*KTURPMASE")) out.emplace_back(1, c);
    for (const std::string& k : {KeyF1, KeyF2, KeyF3, KeyF9}) out.push_back(k);
    return out;
}

INSTANTIATE_TEST_SUITE_P(MainMenu, ScreenFitTest, ::testing::ValuesIn(MainMenuKeys()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             const char c = info.param.size() == 1 ? info.param[0] : '_';
                             return "Key" + std::to_string(info.index) + "_" +
                                    (std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : "");
                         });

// Listings and prompts two levels deep or more that once ran off the screen: each is
// opened from the main menu, left to run a while, and answered; no print may run past
// column 80 and nothing may scroll the screen from row 25 while it is up.
class ListingFitTest : public ShippedUnitTest {
protected:
    void TearDown() override {
        SetConsoleWrapHook(nullptr);
        SetConsoleScrollHook(nullptr);
        SetConsolePresenter(&rec);
        ShippedUnitTest::TearDown();
    }
};

// Whether the screen has shown a text since the case's first key was read. Keys come on the
// unit's clock where it is ahead of the program's, so the case's start is told by the keys
// read, not by the time.
class CaseWatch : public ConsolePresenter {
public:
    CaseWatch(uint64_t keysBefore, std::string text) : before_(keysBefore), text_(std::move(text)) {}
    bool Started() const { return KeysRead() > before_; }
    bool Seen() const { return seen_; }
    void Present(const Console& con) override {
        for (int r = 1; r <= kConRows && !seen_ && Started(); ++r)
            seen_ = con.RowText(r).find(text_) != std::string::npos;
    }

private:
    uint64_t before_;
    std::string text_;
    bool seen_ = false;
};

TEST_F(ListingFitTest, DeepListingsAndPromptsKeepInsideTheScreen) {
    struct Case {
        const char* name;
        std::vector<std::string> keys; // from the main menu
        std::string seen;              // a row that shows it was reached, and whole
        std::vector<std::string> answers;
        std::string xcvrFault; // a fault of every module's transceivers, for this case alone
    };
    const std::vector<std::string> answers = {"x", "x", "\x1B", "\x1B", "\x1B", "\x1B"};
    // The 10GbE menus' adaptation keys watch the adaptation of each SFP with a dot a read:
    // the unit's adaptation takes a few rows of dots, and one that never ends is left with
    // Esc at a key check (every 1000 reads), its time-out message answered.
    const std::vector<std::string> adaptEsc = {"\x1B", "\r", "\x1B", "\r", "x", "\x1B", "\x1B", "\x1B"};
    const Case cases[] = {
        {"video menu delays", {"4", "V", "D"}, "nMod=0 Ch=0  Delay:", answers, ""},
        {"video menu delays", {"4", "V", "D"}, "nMod=7 Ch=3  Delay:", answers, ""},
        {"video buffer live delays", {"4", "F", "D"}, "nMod=0 Ch=0  Delay:", answers, ""},
        {"PMA value typed too long",
         {"-", "\r", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "1", "2", "\r"},
         "Val? 123456789",
         answers,
         ""},
        {"TQVA GS SPI bytes", {"4", "I", KeyF5, "*", "Y"}, "Press any key to continue", answers, ""},
        {"10GbE menu 1, key 9", {"4", "D", "G", "9"}, "Any key to continue", answers, ""},
        {"10GbE menu 1, key 1", {"4", "D", "G", "1"}, "Any key to continue", answers, ""},
        {"10GbE menu, key 9", {"4", "D", "H", "9"}, "Any key to continue", answers, ""},
        {"10GbE menu, key 1", {"4", "D", "H", "1"}, "Any key to continue", answers, ""},
        {"10GbE menu 1, key 9, adaptation never done",
         {"4", "D", "G", "9"},
         "TimeOut Tst10GbeMenu1 adaptation",
         adaptEsc,
         "adapt_never_done"},
        {"10GbE menu, key 1, adaptation never done",
         {"4", "D", "H", "1"},
         "TimeOut 10Gbe adaptation",
         adaptEsc,
         "adapt_never_done"},
    };
    std::ifstream in(K7Q_DATA_DIR "/sim/default.json");
    std::stringstream shipped;
    shipped << in.rdbuf();
    std::vector<std::string> found;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.xcvrFault.empty()) {
            std::string json = shipped.str();
            const std::string all = "\"modules\": {\n    \"all\": {";
            ASSERT_NE(json.find(all), std::string::npos);
            json.insert(json.find(all) + all.size(), " \"xcvr\": { \"" + c.xcvrFault + "\": true },");
            UseScenario(json);
        }
        unit().SetTracing(false);
        // After start-up, the case's keys half a second apart, then answers and the way out.
        const uint64_t from = NowUs() + 60 * kSec, step = kSec / 2;
        uint64_t at = from;
        for (const std::string& k : c.keys) keys.Type(k, at += step);
        for (const std::string& k : c.answers) keys.Type(k, at += 4 * step);
        const std::string name = c.name;
        CaseWatch watch(KeysRead(), c.seen);
        SetConsoleWrapHook([&, name](int row) {
            if (watch.Started() && found.size() < 40)
                found.push_back(name + ": past column 80 on row " + std::to_string(row) + ": " +
                                ScreenText(row));
        });
        SetConsoleScrollHook([&, name] {
            if (watch.Started() && found.size() < 40)
                found.push_back(name + ": scrolled, row 1 lost: " + ScreenText(1));
        });
        SetConsolePresenter(&watch);
        RunProgram();
        SetConsolePresenter(&rec);
        SetConsoleWrapHook(nullptr);
        SetConsoleScrollHook(nullptr);
        if (!watch.Seen()) found.push_back(name + ": never showed \"" + c.seen + "\"");
        if (!c.xcvrFault.empty()) UseScenario(shipped.str());
    }
    std::string all;
    for (const auto& f : found) all += "\n  " + f;
    EXPECT_TRUE(found.empty()) << all;
}

} // namespace
} // namespace k7q::test

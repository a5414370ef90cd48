// Key sessions on the shipped unit with hardware that fails, replayed from the main menu:
// every message is answered at once, and each key of the technician costs at most one
// message for each device that failed; every loop and screen is left with its Q or Esc.
#include "e2e/shipped_unit.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "shell/mainmenu.h"
#include "sim/modfpga.h"
#include "state/globals.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

// A technician who reads every message that waits for a key and presses Enter at once (F9
// where the message offers to continue with it), while the script's keys come at their
// times; a notice that goes by itself gets no key. It notes the error messages (white on
// red, row 24) that took a key after each key of the script.
class Answerer : public Keyboard {
public:
    explicit Answerer(ScriptedKeyboard& script) : script_(script) {}
    std::string Inkey() override {
        if (InMessageWait()) return waiting_ ? Answer() : "";
        std::string k = script_.Inkey();
        if (!k.empty()) {
            actions.push_back({k, {}});
            if (onKey) onKey(k);
        }
        return k;
    }
    bool KeyWaiting() override { return InMessageWait() ? waiting_ : script_.KeyWaiting(); }
    std::string PeekKey() override { return InMessageWait() ? (waiting_ ? "\r" : "") : script_.PeekKey(); }
    // A wait for a key asks this before each poll: a message is waiting for its key.
    bool Exhausted() override {
        if (!InMessageWait()) return script_.Exhausted();
        waiting_ = true;
        return false;
    }
    bool Held(int scan) override { return script_.Held(scan); }

    struct Action {
        std::string key;
        std::vector<std::string> messages;
    };
    std::vector<Action> actions{{"(start-up)", {}}};
    // Told of each key of the script as the program takes it.
    std::function<void(const std::string&)> onKey;

private:
    std::string Answer() {
        waiting_ = false;
        const Cell c = Con().At(24, 3);
        std::string row = Con().RowText(24);
        if (c.bg == 12 && c.fg == 15) {
            row.erase(0, row.find_first_not_of(' '));
            row.erase(row.find_last_not_of(' ') + 1);
            auto& m = actions.back().messages;
            m.push_back(row);
            if (m.size() > 200) throw std::runtime_error("messages flood after key " + actions.back().key);
        }
        return row.find("<F9>") != std::string::npos ? KeyF9 : "\r";
    }
    ScriptedKeyboard& script_;
    bool waiting_ = false;
};

struct ReplayCase {
    const char* name;
    std::function<void(nlohmann::json&)> fault;
    // The keys, each at its second on the clock.
    std::vector<std::pair<double, std::string>> script;
    // Actions (0 the start-up, k the k-th key of the script) and every message each one
    // shows: the failing device's first, and nothing after it.
    std::vector<std::pair<size_t, std::vector<std::string>>> expect = {};
    // What the unit and the screens hold at the end.
    std::function<void(sim::Unit&, const ScreenRecorder&)> check = {};
};

// True when some screen showed the text.
bool ShownOn(const ScreenRecorder& rec, const std::string& text) {
    for (const auto& f : rec.frames)
        for (int r = 1; r <= 25; ++r)
            if (f.con.RowText(r).find(text) != std::string::npos) return true;
    return false;
}

// Module 0 dead when key A checks the images: the seven others get theirs, module 0 none,
// and the transfer says it failed.
void HealthyModulesGotTheirImage(sim::Unit& u, const ScreenRecorder& rec) {
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(u.module(s).proc.store[0].name.rfind("Test_fpll_xG^T9B^", 0) == 0, s != 0) << s;
    EXPECT_TRUE(ShownOn(rec, " Tf Failed"));
    EXPECT_FALSE(ShownOn(rec, " Tf Success"));
}

const char* const kPicTxTimeOut = "Timout Wait PicTxStatus";

// The sessions: each fault, the keys that meet it, and the keys that leave its screens.
const ReplayCase kReplays[] = {
    {"a module dying during R 7", [](auto& sc) { sc["modules"]["slots"]["0"]["ack_stops_after_ms"] = 45000; },
     {{30, "R"}, {31, "7"}, {90, "Q"}, {120, "Q"}}},
    {"a module dead before R 7", [](auto& sc) { sc["modules"]["slots"]["0"]["ack_stops_after_ms"] = 20000; },
     {{30, "R"}, {31, "7"}, {90, "Q"}, {120, "Q"}}},
    {"a standard the generators do not handle, R 3", [](auto&) {},
     {{30, "p"}, {31, "a"}, {32, "\r"}, {40, "r"}, {41, "3"}, {42, "Q"}, {90, "Q"}}},
    {"a stuck busy flag", [](auto& sc) { sc["modules"]["slots"]["0"]["xcvr"]["busy_stuck"] = true; },
     {{30, "6"}, {60, "Q"}, {62, "8"}, {90, "Q"}, {92, "A"}, {120, "Q"}, {122, "\xFF\x3D"}, {150, "Q"},
      {152, "K"}, {160, "Q"}, {162, "-"}, {165, "E"}, {190, "Q"}}},
    {"a package every module refuses, U", [](auto& sc) { sc["modules"]["all"]["refuse_chunk"] = 3; },
     {{30, "*"}, {31, "U"}, {32, "\r"}, {50, "Q"}}},
    {"silent interface-board PICs, F3", [](auto& sc) { sc["ifboards"]["all"]["silent"] = true; },
     {{30, "\xFF\x3D"}, {60, "Q"}}},
    {"module 0 dead when key A checks the images",
     [](auto& sc) { sc["modules"]["slots"]["0"]["ack_stops_after_ms"] = 20000; },
     {{30, "A"}, {60, "Q"}},
     {{1, {"nMod=0 Cmd 0x27: ACK time out!"}}},
     HealthyModulesGotTheirImage},
    // (The PIC started its module by itself: only what the program sends it is lost.)
    {"a power PIC's transmitter stuck: start-up, 3, A",
     [](auto& sc) {
         sc["power_pics"]["slots"]["0"] = {{"tx_stuck", true}, {"start_on", true}};
     },
     {{30, "3"}, {60, "Q"}, {62, "A"}, {90, "Q"}},
     {{0, {kPicTxTimeOut}}, {1, {kPicTxTimeOut}}}},
    {"a typed Sx that names no module in the I2C EEPROM dump", [](auto&) {},
     {{30, "4"}, {31, "R"}, {32, " "}, {33, "U"}, {34, "X"}, {35, "1"}, {36, "\r"},
      {40, "Q"}, {41, "Q"}, {42, "Q"}},
     {{7, {"I2C - Invalid value for Sx: 0x1"}}}},
};

class ReplayFixture : public ShippedUnitTest {
protected:
    void SetUp() override {
        ShippedUnitTest::SetUp();
        for (const char* d : {"Test_3G_TSD", "Test_fpll_3G", "Test_fpll_6G", "Test_fpll_12G", "Test_fpll_xG"})
            fs::copy(fs::path(K7Q_DATA_DIR) / d, progDir / d, fs::copy_options::recursive);
        fs::copy_file(fs::path(K7Q_DATA_DIR) / "UpdateFpga_T9B.tar.gz", progDir / "Test_fpll_xG" / "upd_T9B.tar.gz");
        std::ofstream(cfgDir / "K7QCfg.cfg", std::ios::binary) << "@CODECSUBDIR:Sz:.\\Test_fpll_xG\r\n";
    }
    // The shipped scenario with a change.
    void Use(const std::function<void(nlohmann::json&)>& change) {
        std::ifstream in(std::string(K7Q_DATA_DIR) + "/sim/default.json");
        auto sc = nlohmann::json::parse(in, nullptr, true, /*ignore_comments=*/true);
        change(sc);
        UseScenario(sc.dump());
        unit().SetTracing(false);
        SetConsolePresenter(&rec);
    }
    // Runs the program on the keys and quits at the end; the keys of the script with the
    // messages each one cost.
    std::vector<Answerer::Action> Session(const std::vector<std::pair<double, std::string>>& script,
                                          const std::function<void(const std::string&)>& onKey = {}) {
        // The seconds count from the session's start, wherever an earlier one left the clocks.
        const uint64_t start = std::max(NowUs(), unit().ClockUs());
        double last = 0;
        for (const auto& [at, key] : script) {
            keys.Type(key, start + static_cast<uint64_t>(at * kSec));
            last = at;
        }
        keys.Type("q", start + static_cast<uint64_t>((last + 5) * kSec));
        Answerer answerer(keys);
        answerer.onKey = onKey;
        SetKeyboard(&answerer);
        const int code = RunProgram();
        SetKeyboard(&keys);
        EXPECT_EQ(code, 0) << "the session did not end at its last key";
        EXPECT_EQ(keys.Pending(), 0u);
        return answerer.actions;
    }
    static std::string Show(const Answerer::Action& a) {
        std::string t = "after key \"" + a.key + "\":";
        for (const auto& m : a.messages) t += "\n  " + m;
        return t;
    }
};

class FailureReplayTest : public ReplayFixture, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(FailureReplayTest, EachKeyCostsAtMostOneMessagePerDevice) {
    Use(GetParam().fault);
    const auto actions = Session(GetParam().script);
    for (const auto& a : actions) EXPECT_LE(a.messages.size(), 1u) << Show(a);
    for (const auto& [i, messages] : GetParam().expect) {
        ASSERT_LT(i, actions.size());
        EXPECT_EQ(actions[i].messages, messages) << Show(actions[i]);
    }
    if (GetParam().check) GetParam().check(unit(), rec);
}

INSTANTIATE_TEST_SUITE_P(Sessions, FailureReplayTest, ::testing::ValuesIn(kReplays),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Each loop-back key with module 0 dying at its k-th command from the key on, for a spread
// of k over the image check (the presence query, the transfer's begin, a chunk, its end, the
// last survey) and past it: one message at most, and the seven others get their image.
TEST_F(ReplayFixture, ModuleDyingDuringTheImageCheckOfEachLoopKey) {
    struct Launcher {
        const char* key;
        const char* asked; // what the launcher asks before its screen
        const char* dir;
    } const launchers[] = {
        {"0", "", "Test_3G_TSD"},   {"1", " ", "Test_fpll_3G"},  {"2", "", "Test_fpll_6G"},
        {"3", "", "Test_fpll_12G"}, {"5", "\r", "Test_fpll_xG"}, {"6", "", "Test_fpll_xG"},
        {"A", "", "Test_fpll_xG"},
    };
    const int spread[] = {0, 1, 4, 8, 9, 30};
    for (size_t i = 0; i < std::size(launchers); ++i) {
        const Launcher& l = launchers[i];
        for (const int k : {spread[i % 6], spread[(i + 3) % 6]}) {
            SCOPED_TRACE(std::string("key ") + l.key + ", module 0 dying at command " + std::to_string(k));
            Use([](auto&) {});
            rec.frames.clear();
            keys.Clear();
            std::vector<std::pair<double, std::string>> script{{30, l.key}};
            if (*l.asked) script.push_back({*l.key == '1' ? 30 : 50, l.asked});
            script.push_back({45, "Q"});
            const auto actions = Session(script, [&](const std::string& key) {
                if (key == l.key) unit().module(0).StopAckAfter(k);
            });
            for (const auto& a : actions) EXPECT_LE(a.messages.size(), 1u) << Show(a);
            ASSERT_GT(actions.size(), 1u);
            for (const auto& m : actions[1].messages) EXPECT_EQ(m.rfind("nMod=0 ", 0), 0u) << m;
            for (int s = 1; s < 8; ++s)
                EXPECT_EQ(unit().module(s).proc.store[0].name.rfind(std::string(l.dir) + "^T9B^", 0), 0u)
                    << s;
        }
    }
}

} // namespace
} // namespace k7q::test

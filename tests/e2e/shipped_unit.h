// Whole sessions on the unit as shipped: the default scenario from data/, the screen
// recorded.
#pragma once

#include "e2e/answerer.h"
#include "platform/time.h"
#include "shell/mainmenu.h"
#include "support/fixture.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace k7q::test {

// A key of a session and the second of the virtual clock it comes at.
struct TimedKey {
    uint64_t sec;
    std::string key;
};

class ShippedUnitTest : public K7qTest {
protected:
    void SetUp() override {
        K7qTest::SetUp();
        std::ifstream in(K7Q_DATA_DIR "/sim/default.json");
        std::stringstream ss;
        ss << in.rdbuf();
        UseScenario(ss.str());
        SetConsolePresenter(&rec);
    }
    void TearDown() override {
        SetConsolePresenter(nullptr);
        K7qTest::TearDown();
    }

    // The whole program with these switches, until it ends or the keys run out. Its exit
    // code, or -1 when the keys ran out first.
    int RunProgram(const std::string& commandLine = "") {
        try {
            ProgramMain(commandLine);
        } catch (const ProgramEnded& e) {
            return e.code;
        } catch (const NoMoreKeys&) {
        }
        return -1;
    }

    // Types the keys of a session, each at its second.
    void TypeAt(const std::vector<TimedKey>& script) {
        for (const auto& k : script) keys.Type(k.key, k.sec * kSec);
    }

    // A scenario of data/sim (the shipped unit by default) with a change, on a fresh unit
    // whose ports are not traced: a long session's trace would fill the memory.
    void UseShipped(const std::function<void(nlohmann::json&)>& change,
                    const std::string& file = "default.json") {
        std::ifstream in(std::string(K7Q_DATA_DIR) + "/sim/" + file);
        // The shipped scenarios carry comments, as the simulator's reader allows.
        auto sc = nlohmann::json::parse(in, nullptr, true, /*ignore_comments=*/true);
        change(sc);
        UseScenario(sc.dump());
        unit().SetTracing(false);
    }

    // A session of keys, each at its second from the later of the program's and the unit's
    // clocks (wherever an earlier session left them), then q five seconds after the last for
    // the main menu to end it. Every message is answered at once, and onKey hears of each key
    // as the program takes it. The keys with the messages each one cost; the session must end
    // at its q with every key taken (its exit code is kept in sessionExit).
    std::vector<Answerer::Action> AnsweredSession(const std::vector<std::pair<double, std::string>>& script,
                                                  const std::function<void(const std::string&)>& onKey = {}) {
        const uint64_t start = std::max(NowUs(), unit().ClockUs());
        double last = 0;
        for (const auto& [at, key] : script) {
            keys.Type(key, start + static_cast<uint64_t>(at * kSec));
            last = std::max(last, at);
        }
        keys.Type("q", start + static_cast<uint64_t>((last + 5) * kSec));
        Answerer answerer(keys, onKey);
        SetKeyboard(&answerer);
        sessionExit = RunProgram();
        SetKeyboard(&keys);
        EXPECT_EQ(sessionExit, 0) << "the session did not end at its last key";
        EXPECT_EQ(keys.Pending(), 0u) << "every key was taken";
        return answerer.actions;
    }

    ScreenRecorder rec;
    // The exit code of the last AnsweredSession (-1: the keys ran out first).
    int sessionExit = 0;
};

} // namespace k7q::test

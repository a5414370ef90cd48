// Whole sessions on the unit as shipped: the default scenario from data/, the screen
// recorded.
#pragma once

#include "shell/mainmenu.h"
#include "support/fixture.h"

#include <fstream>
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

    ScreenRecorder rec;
};

} // namespace k7q::test

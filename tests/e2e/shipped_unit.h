// Whole sessions on the unit as shipped: the default scenario from data/, the screen
// recorded.
#pragma once

#include "shell/mainmenu.h"
#include "support/fixture.h"

#include <fstream>
#include <sstream>
#include <string>

namespace k7q::test {

class ShippedUnitTest : public K7qTest {
protected:
    void SetUp() override {
        K7qTest::SetUp();
        std::ifstream in(std::string(K7Q_DATA_DIR) + "/sim/default.json");
        std::stringstream ss;
        ss << in.rdbuf();
        UseScenario(ss.str());
        SetConsolePresenter(&rec);
    }
    void TearDown() override {
        SetConsolePresenter(nullptr);
        K7qTest::TearDown();
    }

    // The whole program with these switches, until it ends or the keys run out.
    void RunProgram(const std::string& commandLine = "") {
        try {
            ProgramMain(commandLine);
        } catch (const ProgramEnded&) {
        } catch (const NoMoreKeys&) {
        }
    }

    ScreenRecorder rec;
};

} // namespace k7q::test

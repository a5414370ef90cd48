// Whole sessions on the unit as shipped: the default scenario from data/, the screen
// recorded.
#pragma once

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

    ScreenRecorder rec;
};

} // namespace k7q::test

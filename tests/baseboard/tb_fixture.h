// Shared set-up of the base-board test-tool tests: a unit whose eight modules are active
// and selected as detection leaves them, with host access on, and the screens recorded.
#pragma once

#include "hwaccess/dpr.h"
#include "state/globals.h"
#include "support/fixture.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace k7q::test {

class TbTest : public K7qTest {
protected:
    void SetUp() override {
        K7qTest::SetUp();
        SetConsolePresenter(&rec);
        Ready();
    }
    void TearDown() override {
        SetConsolePresenter(nullptr);
        K7qTest::TearDown();
    }
    // After a new scenario: the caches forgotten, host access on, slot m selected.
    void Ready(int m = 0, int active = 0xFF) {
        gModAct = active;
        gDprPage = gDprAccType = -1;
        VSetDprAccType(1);
        VSelMod(m);
        unit().ClearTrace();
    }
    // A unit of another scenario, made ready as above.
    void Use(const std::string& json, int m = 0, int active = 0xFF) {
        UseScenario(json);
        Ready(m, active);
    }
    // Runs a screen whose script must end it: a screen still waiting for keys fails.
    template <class F> void RunScreen(F f) {
        try {
            f();
        } catch (const NoMoreKeys&) {
            ADD_FAILURE() << "the screen was still waiting for keys";
        }
    }
    // Types a line for a prompt.
    void Line(const std::string& text) { keys.TypeText(text + "\r"); }
    // A memory editor's save: S, the length it asks for, then a new file of that name.
    void SaveAs(const std::string& length, const std::string& name) {
        keys.Type("S");
        Line(length);
        keys.Type(KeyIns);
        Line(name);
    }
    // True when some recorded screen showed the text on the row.
    bool Shown(int row, const std::string& text) { return rec.FindRow(row, text) != nullptr; }
    // True when some recorded screen showed the text on any row.
    bool Anywhere(const std::string& text) { return rec.Anywhere(text); }
    // The bytes of a file the screen saved.
    static std::vector<uint8_t> FileBytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The error messages shown on row 24 (white on light red), in order.
    std::vector<std::string> Errors() { return rec.Errors(); }
    // Writes to one port, in order.
    std::vector<int> WritesTo(int port) {
        std::vector<int> v;
        for (const auto& t : unit().Trace())
            if (t.write && t.port == port) v.push_back(t.value);
        return v;
    }

    ScreenRecorder rec;
};

} // namespace k7q::test

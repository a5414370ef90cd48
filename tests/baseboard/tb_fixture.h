// Shared set-up of the base-board test-tool tests: a unit whose eight modules are active
// and selected as detection leaves them, with host access on, and the screens recorded.
#pragma once

#include "hwaccess/dpr.h"
#include "state/globals.h"
#include "support/fixture.h"

#include <deque>
#include <string>
#include <vector>

namespace k7q::test {

// Keys that arrive by the unit's clock, which runs on port accesses: for the loops that
// poll the keyboard without ever sleeping.
class UnitClockKeys : public Keyboard {
public:
    explicit UnitClockKeys(sim::Unit& unit) : unit_(unit) {}
    void Type(const std::string& key, uint64_t atUnitUs = 0) { queue_.push_back({key, atUnitUs}); }
    std::string Inkey() override {
        if (KeyWaiting()) {
            std::string k = queue_.front().first;
            queue_.pop_front();
            return k;
        }
        if (queue_.empty() && ++dry_ > 2'000'000) throw NoMoreKeys();
        return "";
    }
    bool KeyWaiting() override { return !queue_.empty() && queue_.front().second <= unit_.NowUs(); }
    std::string PeekKey() override { return KeyWaiting() ? queue_.front().first : ""; }
    bool Exhausted() override { return queue_.empty(); }

private:
    sim::Unit& unit_;
    std::deque<std::pair<std::string, uint64_t>> queue_;
    uint64_t dry_ = 0;
};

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
    // Types a line for a prompt.
    void Line(const std::string& text) { keys.TypeText(text + "\r"); }
    // True when some recorded screen showed the text on the row.
    bool Shown(int row, const std::string& text) { return rec.FindRow(row, text) != nullptr; }
    // The error messages shown on row 24 (white on light red), in order.
    std::vector<std::string> Errors() {
        std::vector<std::string> out;
        std::string last;
        for (const auto& f : rec.frames) {
            std::string text;
            if (f.con.At(24, 3).bg == 12 && f.con.At(24, 3).fg == 15) {
                text = f.con.RowText(24);
                text.erase(0, text.find_first_not_of(' '));
                text.erase(text.find_last_not_of(' ') + 1);
            }
            if (!text.empty() && text != last) out.push_back(text);
            last = text;
        }
        return out;
    }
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

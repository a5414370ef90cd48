// Shared set-up of the mailbox tests: a detected unit, the port trace as short records and
// the error messages the run showed.
#pragma once

#include "hwaccess/dpr.h"
#include "hwaccess/failrule.h"
#include "hwaccess/modreg.h"
#include "sim/baseboard.h"
#include "sim/modfpga.h"
#include "state/globals.h"
#include "support/fixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace k7q::test {

constexpr int kI = 0x31F; // PC interface index port
constexpr int kD = 0x31E; // PC interface data port

struct Op {
    char rw; // 'W' or 'R'
    int port;
    int value;
    bool operator==(const Op&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Op& op) {
    return os << op.rw << " " << std::hex << op.port << " " << op.value << std::dec;
}

// Writes of an index then a value on the PC interface.
inline std::vector<Op> IdxData(int index, int value) {
    return {{'W', kI, index}, {'W', kD, value}};
}

inline std::vector<Op> Cat(std::initializer_list<std::vector<Op>> parts) {
    std::vector<Op> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class MailboxTest : public K7qTest {
protected:
    void SetUp() override {
        K7qTest::SetUp();
        SetConsolePresenter(&rec);
    }
    void TearDown() override {
        SetConsolePresenter(nullptr);
        K7qTest::TearDown();
    }

    // The unit as detection leaves it: these slots active, m selected, the mailbox caches
    // forgotten (a test may have swapped the unit), trace empty.
    void Select(int m, int active = 0xFF) {
        gModAct = active;
        gDprPage = gDprAccType = -1;
        ForgetFailures();
        VSelMod(m);
        unit().ClearTrace();
    }

    std::vector<Op> Ops() {
        std::vector<Op> ops;
        for (const auto& t : unit().Trace()) ops.push_back({t.write ? 'W' : 'R', t.port, t.value});
        return ops;
    }

    // Values written to one port, in order.
    std::vector<int> WritesTo(int port) {
        std::vector<int> v;
        for (const auto& t : unit().Trace())
            if (t.write && t.port == port) v.push_back(t.value);
        return v;
    }

    int ReadsOf(int port) {
        int n = 0;
        for (const auto& t : unit().Trace()) n += !t.write && t.port == port;
        return n;
    }

    // The error messages shown on row 24 (white on light red), in order.
    std::vector<std::string> Errors() { return rec.Errors(); }

    // Keys for the next n error-message waits.
    void AnswerErrors(int n) {
        for (int i = 0; i < n; ++i) keys.Type(" ");
    }

    sim::ModFpga& Mod(int slot) { return unit().module(slot); }

    // The module register map as start-up loads it.
    static void LoadRegMap() {
        int sx = 0;
        QZ27x_IniRegMap(sx);
    }

    ScreenRecorder rec;
};

// The unit as start-up leaves it: the register map loaded, slot 0 selected. Use swaps in a
// unit of another scenario and does the same for it.
class RegMapTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        LoadRegMap();
        Select(0);
    }
    void Use(const std::string& json) {
        UseScenario(json);
        SetConsolePresenter(&rec);
        LoadRegMap();
        Select(0);
    }
};

} // namespace k7q::test

// The same key session twice in one test: a screen that idles on its loop, an eye scan and
// a verify loop that never sleeps. A session starts on a fresh unit and both clocks at 0,
// so the second run makes the same port accesses at the same unit times as the first,
// takes each key at the same moment and ends on the same screen. A death point or a key
// time computed from one run then means the same in the next.
#include "e2e/answerer.h"
#include "e2e/shipped_unit.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "sim/modfpga.h"

#include <vector>

namespace k7q::test {
namespace {

// Folds every port access, with the unit's time of it, into a hash on its way to the unit:
// the trace of a session without the memory of millions of entries.
class HashingPorts : public Ports {
public:
    explicit HashingPorts(Ports& unit) : unit_(unit) {}
    int Inp(int port) override {
        const int v = unit_.Inp(port);
        Fold(port, v, 0);
        return v;
    }
    void Out(int port, int value) override {
        unit_.Out(port, value);
        Fold(port, value, 1);
    }
    void Elapse(uint64_t us) override { unit_.Elapse(us); }
    uint64_t ClockUs() const override { return unit_.ClockUs(); }
    SpiBus* Spi() override { return unit_.Spi(); }
    uint64_t hash = 14695981039346656037ull, accesses = 0;

private:
    void Fold(int port, int value, int write) {
        ++accesses;
        for (uint64_t part : {unit_.ClockUs(), static_cast<uint64_t>(port), static_cast<uint64_t>(value),
                              static_cast<uint64_t>(write)})
            hash = (hash ^ part) * 1099511628211ull;
    }
    Ports& unit_;
};

struct RepeatedSession {
    const char* name;
    // Each key at its second from the start of the session.
    std::vector<std::pair<double, std::string>> keys;
    // A text the session's screen shows on some row while it works.
    const char* shows;
};

// Notes whether the console ever showed a text.
class ScreenWatch : public ConsolePresenter {
public:
    explicit ScreenWatch(std::string text) : text_(std::move(text)) {}
    void Present(const Console& con) override {
        for (int row = 1; row <= 25 && !seen; ++row) seen = con.RowText(row).find(text_) != std::string::npos;
    }
    bool seen = false;

private:
    std::string text_;
};

// What a run leaves, compared between the two runs.
struct SessionRun {
    uint64_t hash = 0, accesses = 0, unitUs = 0, clockUs = 0;
    // The unit's and the program's time at each key, and the module commands by then.
    std::vector<uint64_t> keyUnitUs, keyClockUs;
    std::vector<int> keyCommands;
    std::vector<std::string> screen;
    bool shown = false;
};

class RepeatSessionTest : public ShippedUnitTest {
protected:
    SessionRun RunOnce(const RepeatedSession& s, const std::string& scenario) {
        UseScenario(scenario);
        unit().SetTracing(false);
        HashingPorts ports(unit());
        SetPorts(&ports);
        ScreenWatch watch(s.shows);
        SetConsolePresenter(&watch);
        keys.Clear();
        const uint64_t t0 = NowUs();
        for (const auto& [at, key] : s.keys) keys.Type(key, t0 + static_cast<uint64_t>(at * kSec));
        SessionRun r;
        Answerer answering(keys, [&](const std::string&) {
            r.keyUnitUs.push_back(unit().NowUs());
            r.keyClockUs.push_back(NowUs());
            int n = 0;
            for (int m = 0; m < 8; ++m) n += unit().module(m).commands;
            r.keyCommands.push_back(n);
        });
        SetKeyboard(&answering);
        RunProgram();
        SetKeyboard(&keys);
        SetConsolePresenter(nullptr);
        SetPorts(&unit());
        r.hash = ports.hash;
        r.accesses = ports.accesses;
        r.unitUs = unit().NowUs();
        r.clockUs = NowUs();
        for (int row = 1; row <= 25; ++row) r.screen.push_back(Row(row));
        r.shown = watch.seen;
        return r;
    }
};

TEST_F(RepeatSessionTest, TwoRunsOfOneSessionMatchAccessForAccess) {
    std::ifstream in(K7Q_DATA_DIR "/sim/default.json");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string kF7 = "\xFF\x41";
    const RepeatedSession sessions[] = {
        // Module 7's LMH board, its eye screen idling for two seconds before a key that does
        // nothing; Esc and the Qs leave it.
        {"LMH eye screen idle",
         {{30, "4"},
          {30.5, "I"},
          {31, kF7},
          {31.5, "*"},
          {32, "E"},
          {34, "9"},
          {34.5, "\x1B"},
          {35, "Q"},
          {35.5, "Q"}},
         "<E> LmhEye"},
        {"PMA eye scan", {{30, "-"}, {31, "E"}, {45, "Q"}}, "LCH  PO1"},
        // The codec buffer's verify loop of four bytes a block, which polls the keyboard
        // between its mailbox reads without sleeping, left with a key after half a second.
        {"codec buffer loop verify",
         {{30, "4"}, {30.5, "O"}, {31, "*"}, {31.5, "4"}, {31.5, "\r"}, {32, " "}, {33, "Q"}, {33.5, "Q"}},
         "Loop Verify - Press any key to exit"},
    };
    for (const RepeatedSession& s : sessions) {
        SCOPED_TRACE(s.name);
        const SessionRun first = RunOnce(s, ss.str());
        ASSERT_EQ(first.keyUnitUs.size(), s.keys.size()) << "every key was taken";
        ASSERT_TRUE(first.shown);
        const SessionRun second = RunOnce(s, ss.str());
        EXPECT_EQ(second.hash, first.hash);
        EXPECT_EQ(second.accesses, first.accesses);
        EXPECT_EQ(second.unitUs, first.unitUs);
        EXPECT_EQ(second.clockUs, first.clockUs);
        EXPECT_EQ(second.keyUnitUs, first.keyUnitUs);
        EXPECT_EQ(second.keyClockUs, first.keyClockUs);
        EXPECT_EQ(second.keyCommands, first.keyCommands);
        EXPECT_EQ(second.screen, first.screen);
    }
}

} // namespace
} // namespace k7q::test

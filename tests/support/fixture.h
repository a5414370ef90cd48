// The common test fixture: fresh shared variables, a virtual console and clock, scripted
// keys, a temporary working tree and a fresh simulated unit.
#pragma once

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/time.h"
#include "sim/unit.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace k7q::test {

// A millisecond and a second of the virtual clock, in its microseconds.
constexpr uint64_t kMs = 1000;
constexpr uint64_t kSec = 1'000'000;

// The scripted keys, with a look at the unit each time the screen takes one.
class WatchedKeys : public ScriptedKeyboard {
public:
    std::string Inkey() override {
        std::string k = ScriptedKeyboard::Inkey();
        if (!k.empty() && onKey) onKey(k);
        return k;
    }
    std::function<void(const std::string&)> onKey;
};

// Keeps a copy of the console each time the program shows it (before every sleep and
// key read), with the time on the virtual clock, so tests can see what was on the
// screen during a wait.
class ScreenRecorder : public ConsolePresenter {
public:
    struct Frame {
        uint64_t us;
        Console con;
    };
    void Present(const Console& con) override { frames.push_back({NowUs(), con}); }
    // Records the screen as it is now, e.g. at the end of a run.
    void Finish() { Present(Con()); }
    // Records the screens f shows, its last one included.
    void Record(const std::function<void()>& f) {
        SetConsolePresenter(this);
        f();
        Finish();
        SetConsolePresenter(nullptr);
    }
    // The first frame whose row shows the text, or nullptr.
    const Frame* FindRow(int row, const std::string& text) const;
    // Whether some frame showed the text on some row, such as a line printed and scrolled away.
    bool Anywhere(const std::string& text) const;
    // The error messages shown on row 24 (white on light red), in order.
    std::vector<std::string> Errors() const;
    std::vector<Frame> frames;
};

// A text the screen should show: its row and its first column, both from 1 as Locate counts.
struct Placed {
    int row, col;
    std::string text;
};
// Expects each text at its place on a console, by default the one the program shows now.
void ExpectTexts(const Console& con, const std::vector<Placed>& texts);
inline void ExpectTexts(const std::vector<Placed>& texts) {
    ExpectTexts(Con(), texts);
}

// The tests run as root, whom no permission stops: while one of these lives, the system
// refuses to open (for reading or listing) the files and directories of these names, with
// EACCES, as it would a file of mode 0 to another user.
class RefusedNames {
public:
    explicit RefusedNames(std::vector<std::string> names = {});
    ~RefusedNames();
    RefusedNames(const RefusedNames&) = delete;
    RefusedNames& operator=(const RefusedNames&) = delete;
    // Refuses these names from now on instead (none: every open goes through).
    void Set(std::vector<std::string> names);
};

class K7qTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the unit by one built from an inline JSON scenario, and starts a new session:
    // the unit's clock and the virtual clock both at 0. The program's variables are the
    // caller's to set.
    void UseScenario(const std::string& json);
    sim::Unit& unit() { return *unit_; }

    // Runs f and expects the program to end; returns the exit code.
    int ExpectEnd(const std::function<void()>& f);
    // Runs f until the scripted keys run out (the usual end of a menu test).
    void RunUntilKeysRunOut(const std::function<void()>& f);

    std::string Row(int row) { return ScreenText(row); }
    // The text of columns first..last of a row.
    std::string Cols(int row, int first, int last) { return Row(row).substr(first - 1, last - first + 1); }

    ScriptedKeyboard keys;
    VirtualClock clock;
    std::filesystem::path tmp;     // current directory at start
    std::filesystem::path progDir; // the program directory
    std::filesystem::path cfgDir;  // the configuration directory, with the files of data/config

private:
    std::unique_ptr<sim::Unit> unit_;
    std::filesystem::path oldCwd_;
};

} // namespace k7q::test

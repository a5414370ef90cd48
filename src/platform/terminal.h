// The terminal: shows the console through ncursesw and reads keys from it.
#pragma once

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/terminput.h"
#include "platform/termlife.h"

#include <deque>
#include <functional>
#include <map>
#include <string>

namespace k7q {

// Starts curses on the first Start(); Stop() restores the terminal (safe to call twice).
// Taking the terminal and giving it back, for good or for a suspension, is in termlife.cpp.
class Terminal : public ConsolePresenter, public Keyboard {
public:
    // False, with the reason in StartError(), when the terminal cannot show the tool: not
    // a terminal, an unknown type, one that cannot place the cursor or show the colours
    // (verdicts are colours), or one smaller than 80x25 that the technician did not
    // enlarge (a key ends the wait).
    bool Start();
    const std::string& StartError() const { return startError_; }
    void Stop();
    bool Started() const { return started_; }
    // Gives the terminal back as it was found, stops the process group as the shell's job
    // and, once it is continued, takes the terminal again and draws the screen whole. The
    // keys that came before stay for the screen that follows (see AtKeyWait).
    void Suspend();
    // Continued after a stop from outside (see ContinuedPending): takes the terminal's modes
    // again and draws the screen whole.
    void Retake();

    // ConsolePresenter: sends only the cells that changed since the last call. While the
    // terminal is smaller than 80x25 it shows, at its top left, that it is too small
    // instead of a screen it would cut; made large enough again, it shows the screen whole.
    void Present(const Console& con) override;
    bool Pending() override;
    void ShowAgain() override;
    bool Live() const override { return true; }
    void Beep() override;

    // Keyboard: decodes the terminal's keys into key texts (see TermKeyDecoder), read as
    // they arrive whatever the program is doing (see TermInput): the keys typed while it is
    // busy wait for the screen that follows, as they were typed. Ctrl+C ends the program;
    // Ctrl+Z suspends it when it next waits for a key (see termlife.h).
    // While the terminal is too small no key is taken: the keys typed then, blind, are
    // dropped.
    std::string Inkey() override;
    bool KeyWaiting() override;
    // A terminal sends no key releases: a key counts as held until none of its presses or
    // auto-repeats came for kHeldUs. Shift, Ctrl and Alt count while the cursor-key
    // sequences carry them.
    bool Held(int scan) override;
    static constexpr uint64_t kHeldUs = 100000;
    std::string PeekKey() override;
    // Waits on the reader: returns as soon as a key may be waiting (or a signal came), so
    // that keys are taken as fast as they come. The unit's clock moves by the time waited.
    void WaitForKey(int maxMs) override;
    // The same, with no bound: nothing wakes the program but a key, a window event, a signal
    // or the reader's end, so that a program idle at a menu takes no processor time.
    void WaitForKeyIdle(int stepMs) override;

private:
    // The one wait on the terminal's reader and the window's events (see TermInput::Wait);
    // the unit's clock moves by the time waited.
    void Wait(uint64_t maxUs, const std::function<bool()>& wake);
    void Poll();
    void TakeKeys();
    bool InitColors();
    void InitKeys();
    void Draw(int row, int col, const Cell& cell);
    // Takes the terminal's size after it was resized; the screen is drawn anew.
    void ReadSize();
    void Resized();
    // Lines at the top left of a blank terminal, cut to its size.
    void ShowLines(const std::vector<std::string>& lines);
    std::string SizeText() const;
    // At the start: waits until the terminal is at least 80x25, false when a key (or a
    // signal) ends the wait first.
    bool WaitForSize();
    // After the end, where another process group has the terminal by then: see termlife.cpp.
    void PromptAgain();

    bool started_ = false;
    bool givenBack_ = false; // by a suspension it was not taken again after
    std::string startError_;
    void* screen_ = nullptr; // the curses SCREEN, kept opaque so callers need no curses header
    bool utf8_ = true;
    int fgColors_ = 8, bgColors_ = 8; // curses colours per axis: 16 or 8
    bool small_ = false;              // smaller than 80x25 now
    bool smallShown_ = false;         // and says so
    TermInput input_;
    std::deque<std::string> keys_;
    std::map<int, uint64_t> lastSeenUs_; // scan code -> time of its last press or repeat
    Cell shown_[kConRows][kConCols];
    bool shownValid_ = false;
    int shownRow_ = -1, shownCol_ = -1;
    bool shownCursor_ = false;
};

// Teaches the decoder the key sequences named by the description of the terminal curses is
// set up for.
void LearnTerminalKeys(TermKeyDecoder& decoder);

// Code page 437 to Unicode, for showing the program's texts.
char32_t Cp437ToUnicode(unsigned char c);
// Unicode typed at the terminal back to code page 437; 0 when it has no place there.
unsigned char UnicodeToCp437(char32_t u);

// A capability of the terminal curses was started on; "" when it has none.
std::string TermCap(const char* name);

} // namespace k7q

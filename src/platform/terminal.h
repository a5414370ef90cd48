// The terminal: shows the console through ncursesw and reads keys from it.
#pragma once

#include "platform/console.h"
#include "platform/keyboard.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace k7q {

// Starts curses on the first Start(); Stop() restores the terminal (safe to call twice).
class Terminal : public ConsolePresenter, public Keyboard {
public:
    // False, with the reason in StartError(), when the terminal cannot show the tool: not
    // a terminal, an unknown type, one that cannot place the cursor, or one smaller than
    // 80x25 that the technician did not enlarge (a key ends the wait).
    bool Start();
    const std::string& StartError() const { return startError_; }
    // Set once the terminal was found smaller than 80x25: a message line it cannot show
    // is worth repeating when the terminal is given back.
    const std::string& SizeNotice() const { return sizeNotice_; }
    void Stop();
    bool Started() const { return started_; }

    // ConsolePresenter: sends only the cells that changed since the last call.
    void Present(const Console& con) override;
    bool Live() const override { return true; }
    void Beep() override;

    // Keyboard: decodes the terminal's keys into key texts. Ctrl+C ends the program.
    std::string Inkey() override;
    bool KeyWaiting() override;
    // A terminal sends no key releases: a key counts as held until none of its presses or
    // auto-repeats came for kHeldUs. Shift, Ctrl and Alt count while the cursor-key
    // sequences carry them.
    bool Held(int scan) override;
    static constexpr uint64_t kHeldUs = 100000;
    std::string PeekKey() override;

private:
    void Poll();
    void InitColors();
    void InitKeys();
    void Draw(int row, int col, const Cell& cell);
    void CheckSize();
    // At the start: waits until the terminal is at least 80x25, false when a key (or a
    // signal) ends the wait first.
    bool WaitForSize();

    bool started_ = false;
    std::string startError_;
    std::string sizeNotice_;
    void* screen_ = nullptr; // the curses SCREEN, kept opaque so callers need no curses header
    bool utf8_ = true;
    int fgColors_ = 0, bgColors_ = 0;     // curses colours per axis: 16, 8, or 0 for none
    std::map<int, std::string> termKeys_; // key codes only this terminal's description gives meaning
    std::deque<std::string> keys_;
    void NoteHeld(const std::string& key, int code);
    std::map<int, uint64_t> lastSeenUs_;            // scan code -> time of its last press or repeat
    std::map<int, std::pair<int, int>> modArrows_; // key code -> scan code, xterm modifier number
    Cell shown_[kConRows][kConCols];
    bool shownValid_ = false;
    int shownRow_ = -1, shownCol_ = -1;
    bool shownCursor_ = false;
};

// Translates one curses key code (from wgetch or a key name looked up in terminfo) to
// the program's key text; "" for a key the program has no use for.
std::string DecodeCursesKey(int code);

// The keys a terminal key event shows held: a key text, or a cursor key (its scan code)
// with the xterm modifier number of its sequence (1 + Shift 1, Alt 2, Ctrl 4).
std::vector<int> HeldScansOfKey(const std::string& key);
std::vector<int> HeldScansOfArrow(int scan, int xtermMod);

// Code page 437 to Unicode, for showing the program's texts.
char32_t Cp437ToUnicode(unsigned char c);
// Unicode typed at the terminal back to code page 437; 0 when it has no place there.
unsigned char UnicodeToCp437(char32_t u);

// Installs SIGINT/SIGTERM handling: the next key read ends the program through
// EndProgram, so the terminal is always restored.
void InstallInterruptHandler();
bool InterruptPending();
// Forgets a signal taken (a test that raised one, so the tests after it run on).
void ClearInterrupt();

} // namespace k7q

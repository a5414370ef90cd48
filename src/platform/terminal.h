// The terminal: shows the console through ncursesw and reads keys from it.
#pragma once

#include "platform/console.h"
#include "platform/keyboard.h"

#include <deque>
#include <map>
#include <string>

namespace k7q {

// Starts curses on the first Start(); Stop() restores the terminal (safe to call twice).
class Terminal : public ConsolePresenter, public Keyboard {
public:
    bool Start();
    void Stop();
    bool Started() const { return started_; }

    // ConsolePresenter: sends only the cells that changed since the last call.
    void Present(const Console& con) override;
    void Beep() override;

    // Keyboard: decodes the terminal's keys into key texts. Ctrl+C ends the program.
    std::string Inkey() override;
    bool KeyWaiting() override;
    std::string PeekKey() override;

private:
    void Poll();
    void InitColors();
    void InitKeys();
    void Draw(int row, int col, const Cell& cell);

    bool started_ = false;
    void* screen_ = nullptr; // the curses SCREEN, kept opaque so callers need no curses header
    bool utf8_ = true;
    int fgColors_ = 0, bgColors_ = 0;     // curses colours per axis: 16, 8, or 0 for none
    std::map<int, std::string> termKeys_; // key codes only this terminal's description gives meaning
    std::deque<std::string> keys_;
    Cell shown_[kConRows][kConCols];
    bool shownValid_ = false;
    int shownRow_ = -1, shownCol_ = -1;
    bool shownCursor_ = false;
};

// Translates one curses key code (from wgetch or a key name looked up in terminfo) to
// the program's key text; "" for a key the program has no use for.
std::string DecodeCursesKey(int code);

// Code page 437 to Unicode, for showing the program's texts.
char32_t Cp437ToUnicode(unsigned char c);
// Unicode typed at the terminal back to code page 437; 0 when it has no place there.
unsigned char UnicodeToCp437(char32_t u);

// Installs SIGINT/SIGTERM handling: the next key read ends the program through
// EndProgram, so the terminal is always restored.
void InstallInterruptHandler();
bool InterruptPending();

} // namespace k7q

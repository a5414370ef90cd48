// The 80x25 text console every screen draws on.
//
// The program writes into a cell buffer through positioned print calls; a presenter
// (the terminal, or nothing in tests) shows the buffer. Texts are code-page-437 bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace k7q {

constexpr int kConRows = 25;
constexpr int kConCols = 80;

struct Cell {
    uint8_t ch = ' ';
    uint8_t fg = 7;
    uint8_t bg = 0;
    bool operator==(const Cell&) const = default;
};

class Console;

// Shows the console's buffer somewhere: the terminal, or the graphics window.
class ConsolePresenter {
public:
    virtual ~ConsolePresenter() = default;
    virtual void Present(const Console& con) = 0;
    virtual void Beep() {}
    // True when the presenter has something new to show although the console did not
    // change (the graphics window after pixel drawing).
    virtual bool Pending() { return false; }
    // Shows again, whole, what it showed last, once what it shows was written over (the
    // shell's lines while the program was suspended): for a presenter standing behind
    // another (the terminal behind the graphics window), which is given no new console.
    virtual void ShowAgain() {}
    // True for a screen a person watches: it is also refreshed while the program prints
    // through a long run of port accesses without waiting, as the text appeared at once
    // on the original console.
    virtual bool Live() const { return false; }
};

// Hears of every cell the moment it is written, so that text and pixel drawing on the
// graphics screen land in the order the program made them.
class ConsoleObserver {
public:
    virtual ~ConsoleObserver() = default;
    virtual void CellWritten(int row, int col, const Cell& cell) = 0;
    // Cleared or scrolled: every cell may have changed.
    virtual void AllWritten() = 0;
};

class Console {
public:
    Console() { Reset(); }
    void Reset();

    void Cls();
    void Locate(int row, int col);
    void SetColor(int fg, int bg);
    void SetFg(int fg);
    void Print(std::string_view text);
    void NewLine();
    void SetCursorVisible(bool on);

    int Row() const { return row_; }
    int Col() const { return col_ > kConCols ? kConCols : col_; }
    int Fg() const { return fg_; }
    int Bg() const { return bg_; }
    bool CursorVisible() const { return cursorOn_; }
    const Cell& At(int row, int col) const { return cells_[row - 1][col - 1]; }
    std::string RowText(int row) const;
    // Bumped on every change, so a presenter can skip work when nothing happened.
    uint64_t Version() const { return version_; }
    // Rows scrolled off the top so far: a row printed earlier now stands this many higher.
    uint64_t Scrolls() const { return scrolls_; }

private:
    void PutChar(uint8_t ch);
    void ScrollUp();
    bool Observed() const;

    Cell cells_[kConRows][kConCols];
    int row_ = 1, col_ = 1;  // col_ is kConCols + 1 while a wrap is pending
    int fg_ = 7, bg_ = 0;
    bool cursorOn_ = true;
    uint64_t version_ = 0;
    uint64_t scrolls_ = 0;
};

// The process-wide console and its presenter (none in tests).
Console& Con();
void SetConsolePresenter(ConsolePresenter* presenter);
ConsolePresenter* CurrentConsolePresenter();
// Only the process-wide console is observed, never a copy of it.
void SetConsoleObserver(ConsoleObserver* observer);
// Hears of every character of the process-wide console that does not fit the row it is
// printed on: it wraps onto the next row (scrolling the screen at row 25) where no line
// end was asked for. Tests use it to find text that runs past column 80.
void SetConsoleWrapHook(std::function<void(int row)> hook);
// Hears of every scroll of the process-wide console (a line end or a wrap at row 25): the
// top row is lost. Tests use it to find listings that run off the screen.
void SetConsoleScrollHook(std::function<void()> hook);
// Shows pending changes; key reads and sleeps call it, so screens need not.
void PresentConsole();

// The routines the program is written in.
void Cls();
void Locate(int row, int col);
void Color(int fg, int bg);
void Color(int fg);
void Print(std::string_view text);        // at the cursor, no line end
void PrintLn(std::string_view text = ""); // at the cursor, then a line end
void PrintZone();                         // advance to the next 14-column print zone
void CursorOn(bool on);
int CsrLin();
// Rows the screen scrolled so far (Console::Scrolls): where a line printed earlier stands now.
uint64_t ConsoleScrolls();
int Pos();
int CurFg();
int CurBg();
// The current colour as one word: foreground in the low 16 bits, background in the high.
uint32_t CurColorWord();
std::string ScreenText(int row);
Cell CellAt(int row, int col);
// A name from the disk as a row shows it: its control characters, which would break the
// row (a line feed) or show as some glyph, written out as \n, \r, \t or \xHH.
std::string ShownName(const std::string& name);
// label + a file or directory name (shown as ShownName shows it) within width columns (79: a
// row with room for the cursor after it). A name too long loses its beginning behind "...",
// as its end names the file. A label that leaves the name less than a third of the row
// loses its middle instead, so the row keeps the label's start and end and the name's end.
// nameLeast, when given, is the room the name needs at least in place of that third (a label
// that says more than the name keeps itself whole as long as the name has that room).
std::string FitRow(const std::string& label, const std::string& name, size_t width = kConCols - 1,
                   size_t nameLeast = std::string::npos);
// Prints the prompt and "? " (only the prompt when question is false), echoes the typed
// line until Enter and moves to the next line. A field that must end on its row takes at
// most maxLen characters; further ones are refused with a beep. Never inlined, for the same
// reason as SleepMs: the fault sweep knows a prompt by this function's frame.
[[gnu::noinline]] std::string LineInput(std::string_view prompt, bool question = true, size_t maxLen = std::string::npos);

} // namespace k7q

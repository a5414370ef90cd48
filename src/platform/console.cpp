/*
 * Keeps a grid of coloured character cells with a cursor and lets text be printed into it, with
 * wrapping and scrolling. Printed text passes from Print to PutChar and NewLine, which store cells
 * and tell the observer and hooks at once. Presenting is separate: changes raise a version number,
 * and PresentConsole calls the presenter when that number differs from the one last shown or the
 * presenter has something pending. The free functions all work on one shared console; on top of
 * them stand row fitting for long names and a line editor fed by key reads.
 */
#include "platform/console.h"

#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/time.h"

#include <algorithm>
#include <chrono>

namespace k7q {

namespace {
ConsoleObserver* gObserver = nullptr;
std::function<void(int)> gWrapHook;
std::function<void()> gScrollHook;
} // namespace

// The colours are set before Cls, which fills the cells with them.
void Console::Reset() {
    fg_ = 7;
    bg_ = 0;
    cursorOn_ = true;
    Cls();
}

void Console::Cls() {
    for (auto& row : cells_)
        for (auto& c : row) c = Cell{' ', static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)};
    row_ = 1;
    col_ = 1;
    ++version_;
    if (Observed()) gObserver->AllWritten();
}

void Console::Locate(int row, int col) {
    // Clamping also drops a pending wrap: after a full row, Locate(CsrLin(), Pos()) puts the
    // cursor on column 80, and the next character overwrites that cell.
    row_ = std::clamp(row, 1, kConRows);
    col_ = std::clamp(col, 1, kConCols);
    ++version_;
}

void Console::SetColor(int fg, int bg) {
    // Only the low four bits count, so 16 becomes 0. The version stays, as no cell changes until
    // something is printed or cleared.
    fg_ = fg & 15;
    bg_ = bg & 15;
}

void Console::SetFg(int fg) { fg_ = fg & 15; }

void Console::SetCursorVisible(bool on) {
    cursorOn_ = on;
    ++version_;
}

void Console::ScrollUp() {
    // Called before the rows move, so the hook can still read the top row that is about to be
    // lost.
    if (gScrollHook && this == &Con()) gScrollHook();
    ++scrolls_;
    for (int r = 0; r < kConRows - 1; ++r)
        for (int c = 0; c < kConCols; ++c) cells_[r][c] = cells_[r + 1][c];
    for (auto& c : cells_[kConRows - 1]) c = Cell{' ', static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)};
    if (Observed()) gObserver->AllWritten();
}

void Console::NewLine() {
    col_ = 1;
    if (row_ == kConRows)
        ScrollUp();
    else
        ++row_;
    ++version_;
}

void Console::PutChar(uint8_t ch) {
    // A row filled to column 80 leaves col_ at 81. A line end coming next moves down one row only,
    // without an empty row between; another character wraps first.
    if (col_ > kConCols) {
        if (gWrapHook && this == &Con()) gWrapHook(row_);
        NewLine();
    }
    cells_[row_ - 1][col_ - 1] = Cell{ch, static_cast<uint8_t>(fg_), static_cast<uint8_t>(bg_)};
    if (Observed()) gObserver->CellWritten(row_, col_, cells_[row_ - 1][col_ - 1]);
    ++col_;  // past column 80 the wrap waits for the next character
}

void Console::Print(std::string_view text) {
    for (char c : text) {
        if (c == '\n')
            NewLine();
        else
            PutChar(static_cast<uint8_t>(c));
    }
    // PutChar leaves the version alone, so a whole text counts as one change besides its line
    // ends.
    ++version_;
}

std::string Console::RowText(int row) const {
    std::string s(kConCols, ' ');
    for (int c = 0; c < kConCols; ++c) s[c] = static_cast<char>(cells_[row - 1][c].ch);
    return s;
}

namespace {
Console gConsole;
ConsolePresenter* gPresenter = nullptr;
uint64_t gPresented = ~0ULL;
} // namespace

Console& Con() { return gConsole; }
void SetConsolePresenter(ConsolePresenter* presenter) {
    gPresenter = presenter;
    // No version reached in practice equals this value, so a new presenter is given the screen at
    // the next PresentConsole even if nothing changed.
    gPresented = ~0ULL;
}
ConsolePresenter* CurrentConsolePresenter() { return gPresenter; }
void SetConsoleObserver(ConsoleObserver* observer) { gObserver = observer; }
void SetConsoleWrapHook(std::function<void(int row)> hook) { gWrapHook = std::move(hook); }
void SetConsoleScrollHook(std::function<void()> hook) {
    gScrollHook = std::move(hook);
}
bool Console::Observed() const { return gObserver && this == &gConsole; }

void PresentConsole() {
    if (gPresenter && (gPresented != gConsole.Version() || gPresenter->Pending())) {
        gPresenter->Present(gConsole);
        gPresented = gConsole.Version();
    }
}

void Cls() { gConsole.Cls(); }
void Locate(int row, int col) { gConsole.Locate(row, col); }
void Color(int fg, int bg) { gConsole.SetColor(fg, bg); }
void Color(int fg) { gConsole.SetFg(fg); }
namespace {
// A watched screen is brought up to date at most every 100 ms of host time while the
// program prints without waiting.
void RefreshLive() {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last;
    if (!gPresenter || !gPresenter->Live()) return;
    const Clock::time_point now = Clock::now();
    if (now - last < std::chrono::milliseconds(100)) return;
    last = now;
    PresentConsole();
}
} // namespace

void Print(std::string_view text) {
    gConsole.Print(text);
    RefreshLive();
}
void PrintLn(std::string_view text) {
    gConsole.Print(text);
    gConsole.NewLine();
    RefreshLive();
}
void PrintZone() {
    int col = gConsole.Col();
    // Zones start at columns 1, 15, 29, 43, 57 and 71. From column 14 or 1 the next is 15; from 71
    // on it would be 85, so the line ends instead.
    int next = ((col - 1) / 14 + 1) * 14 + 1;
    if (next > kConCols)
        gConsole.NewLine();
    else
        gConsole.Print(std::string(next - col, ' '));
}
void CursorOn(bool on) { gConsole.SetCursorVisible(on); }
int CsrLin() { return gConsole.Row(); }
uint64_t ConsoleScrolls() { return gConsole.Scrolls(); }
int Pos() { return gConsole.Col(); }
int CurFg() { return gConsole.Fg(); }
int CurBg() { return gConsole.Bg(); }
uint32_t CurColorWord() {
    return static_cast<uint32_t>(gConsole.Fg()) | (static_cast<uint32_t>(gConsole.Bg()) << 16);
}
std::string ScreenText(int row) { return gConsole.RowText(row); }
Cell CellAt(int row, int col) { return gConsole.At(row, col); }

std::string ShownName(const std::string& name) {
    std::string shown;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged as code-page-437 glyphs; the cast keeps them from
        // comparing as negative. 0x1B becomes \x1B.
        if (b >= 0x20 && b != 0x7F) {
            shown += c;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            shown += {'\\', 'x', kHex[b >> 4], kHex[b & 0xF]};
        }
    }
    return shown;
}

std::string FitRow(const std::string& label, const std::string& name, size_t width, size_t nameLeast) {
    const std::string cut = "...";
    const std::string text = ShownName(name);
    if (label.size() + text.size() <= width) return label + text;
    // The end of s in room columns, behind the cut when it is longer.
    auto end = [&](const std::string& s, size_t room) {
        if (s.size() <= room) return s;
        // With room for three columns or fewer the dots would leave nothing of the name, so its
        // bare end is shown.
        if (room <= cut.size()) return s.substr(s.size() - room);
        return cut + s.substr(s.size() - (room - cut.size()));
    };
    // The text keeps a third of the row at least (or nameLeast; all of it when shorter); a label that would
    // leave it less loses its middle: its start says what the row is about, its end leads
    // to the text.
    const size_t least = std::min(text.size(), nameLeast == std::string::npos ? width / 3 : nameLeast);
    // With width 79, a label of 10 and a name of 100, least is 26: the label stays whole and the
    // name gets 69 columns, the dots and its last 66 characters.
    if (label.size() + least <= width) return label + end(text, width - label.size());
    const size_t labelRoom = width - least;
    if (labelRoom <= cut.size()) return end(text, width);
    // Half of the room each, cut between words where the label has them.
    const size_t keep = labelRoom - cut.size();
    size_t head = keep / 2;
    if (const size_t blank = label.rfind(' ', head); blank != std::string::npos && blank > 0) head = blank;
    // What the head gave up at a word break goes to the tail. For a label of 70 and a least of 26,
    // keep is 50; a head cut back from 25 to 20 leaves a tail of 30, and 20 + 3 + 30 + 26 fills
    // 79. The label is longer than labelRoom here, so from lies past head.
    size_t from = label.size() - (keep - head);
    if (label[from - 1] != ' ') {
        // A blank that ends the label is not taken, as the tail would then be empty.
        if (const size_t blank = label.find(' ', from); blank != std::string::npos && blank + 1 < label.size())
            from = blank + 1;
    }
    return label.substr(0, head) + cut + label.substr(from) + end(text, least);
}

std::string LineInput(std::string_view prompt, bool question, size_t maxLen) {
    Print(prompt);
    if (question) Print("? ");
    bool wasOn = gConsole.CursorVisible();
    CursorOn(true);
    std::string line;
    for (;;) {
        std::string k = WaitKeyRaw();
        if (k.size() != 1) continue;
        char c = k[0];
        if (c == '\r' || c == '\n') break;
        if (c == '\b' || c == 127) {
            if (!line.empty()) {
                line.pop_back();
                // Print moves the cursor on again after blanking the cell, hence the second step
                // back.
                Locate(CsrLin(), Pos() - 1);
                Print(" ");
                Locate(CsrLin(), Pos() - 1);
            }
            continue;
        }
        // Without the cast, bytes from 128 up would be dropped as control characters where char is
        // signed.
        if (static_cast<unsigned char>(c) < 32) continue;
        if (line.size() >= maxLen) {
            Beep();
            continue;
        }
        line += c;
        Print(std::string_view(&c, 1));
    }
    gConsole.NewLine();
    CursorOn(wasOn);
    return line;
}

} // namespace k7q

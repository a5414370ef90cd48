/*
 * Shows text through a window of 23 rows by 76 columns that the keys move over it. A file is read
 * up to its limits, trimmed at the line ends, shifted to count from 1 and handed to the array
 * viewer. That one draws title, counters and legend once, then loops: draw the window at top and
 * left, wait for a key, move, and pull both back into range before the next draw.
 */
#include "ui/viewer.h"

#include "platform/console.h"
#include "platform/files.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>

namespace k7q {

namespace {
constexpr int kWinRows = 23;
constexpr int kWinCols = 76;
constexpr int kMaxFileLines = 10000;
// The viewer counts a line's columns in three digits; a line of many times that is no text.
constexpr int64_t kMaxLineBytes = 4096;
} // namespace

void ViewTxtArray(const std::string& title, const std::vector<std::string>& lines, int count) {
    if (count == 0) return;
    // An empty vector gives upper -1, so a count other than 0 is refused before an element is
    // read.
    const int upper = static_cast<int>(lines.size()) - 1;
    if (count < 0 || count > upper) {
        ErrMsgNoBeep("ViewTxtArray: Txl Array Overflow " + title + " " + DecStr(count) + " " + DecStr(upper));
        return;
    }
    int longest = 0;
    for (int i = 1; i <= count; ++i) longest = std::max(longest, static_cast<int>(lines[i].size()));
    int top = 0, left = 0;

    Color(7, 1);
    Cls();
    Locate(1, 4);
    // A long title would wrap into the text window; the counters overprint its end anyway.
    Print(title.substr(0, 77));
    Locate(1, 66);
    Print("V:" + DecZ(count, 4) + " H:" + DecZ(longest, 3));
    Locate(25, 4);
    Print("<Lf><Rg><Home><End> <Up><Dw><Pu><Pd><CtlPu><CtlPd> <ESC>");
    for (;;) {
        Color(7, 1);
        Locate(25, 66);
        Print("L:" + DecZ(top + 1, 4) + " P:" + DecZ(left + 1, 3));
        Color(7, 0);
        for (int i = 1; i <= kWinRows; ++i) {
            int n = top + i;
            const std::string& line = n <= count ? lines[n] : std::string();
            // Rows are padded to the full width, so a redraw wipes the one before without clearing
            // the screen.
            std::string shown(kWinCols, ' ');
            // substr throws for a start beyond the end of the string; a line shorter than left
            // stays blank.
            if (static_cast<int>(line.size()) > left) {
                std::string part = line.substr(left, kWinCols);
                for (size_t c = 0; c < part.size(); ++c)
                    shown[c] = static_cast<unsigned char>(part[c]) <= 32 ? ' ' : part[c];
            }
            Locate(i + 1, 3);
            Print(shown);
        }
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        if (key == KeyDown)
            ++top;
        else if (key == KeyUp)
            --top;
        else if (key == KeyCtlDown)
            top += 4;
        else if (key == KeyCtlUp)
            top -= 4;
        else if (key == KeyPgDn)
            top += kWinRows;
        else if (key == KeyPgUp)
            top -= kWinRows;
        else if (key == KeyX56 || key == KeyCtlPgDn)
            top = count - kWinRows;
        else if (key == KeyCtlPgUp)
            top = 0;
        else if (key == KeyHome)
            left = 0;
        else if (key == KeyEnd)
            left = longest - kWinCols;
        else if (key == KeyLeft)
            --left;
        else if (key == KeyRight)
            ++left;
        else if (key == KeyEsc)
            return;
        top = std::max(std::min(top, count - kWinRows), 0);
        left = std::max(std::min(left, longest - kWinCols), 0);
    }
}

void ViewFile(const std::string& path) {
    std::vector<std::string> lines;
    const FileRead r = ReadFirstLines(path, lines, kMaxFileLines, kMaxLineBytes);
    // A missing file shows nothing; one that is there but cannot be shown is said.
    if (r.status == FileRead::Status::NoFile) return;
    if (!r) {
        ErrMsg("ViewFile - " + FileRefusal(path, r));
        return;
    }
    // Trailing blanks would count into the longest line and let End scroll past the visible text.
    for (std::string& line : lines) line = RTrim(line);
    // This fills the unused element 0; an empty file then gives count 0 and no screen.
    lines.insert(lines.begin(), std::string());
    ViewTxtArray("File: " + ShownName(path), lines, static_cast<int>(lines.size()) - 1);
}

} // namespace k7q

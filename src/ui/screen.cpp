/*
 * Draws the parts that screens share: hot-key overlays, frames, grids, list items and a date text.
 * The drawing functions place text through the console's Locate and Print with the cursor and
 * colours that are current, so calls take effect in order and later output covers earlier. The
 * hot-key functions put cursor and colours back, while DrawBox and the grids leave the cursor
 * where their last line ended. DrawGrid and DrawGridClear share one routine, and UnixTimeStr does
 * its calendar arithmetic without touching the screen.
 */
#include "ui/screen.h"

#include "platform/console.h"
#include "state/globals.h"

#include <algorithm>
#include <cstdio>

namespace k7q {

void ClsNormal() {
    Color(7, gBgColor);
    Cls();
}

void HotKeysVert(int row, int col, const std::string& mask, int fg, int bg) {
    // Read before Color and Locate change them, since the last two lines restore from these
    // copies.
    int r = CsrLin(), c = Pos(), oldFg = CurFg(), oldBg = CurBg();
    Color(fg, bg);
    for (size_t i = 0; i < mask.size(); ++i) {
        // A blank still uses up its row, so the text already there stays: "A C" from row 5 writes
        // on rows 5 and 7.
        if (mask[i] == ' ') continue;
        Locate(row + static_cast<int>(i), col);
        Print(mask.substr(i, 1));
    }
    Color(oldFg, oldBg);
    Locate(r, c);
}

void HotKeysBracketed(int row, int col, const std::string& keys, int fg, int bg) {
    std::string open(keys.size(), ' '), close(keys.size(), ' ');
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != ' ') {
            open[i] = '<';
            close[i] = '>';
        }
    // Three passes, one per column; blanks in open and close match those in keys, so a row without
    // a key gets no brackets.
    HotKeysVert(row, col, open, fg, bg);
    HotKeysVert(row, col + 1, keys, fg, bg);
    HotKeysVert(row, col + 2, close, fg, bg);
}

void HotKeysHorz(int row, int col, const std::string& mask, int fg, int bg) {
    int r = CsrLin(), c = Pos(), oldFg = CurFg(), oldBg = CurBg();
    Color(fg, bg);
    CursorOn(false);
    for (size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == ' ') continue;
        Locate(row, col + static_cast<int>(i));
        Print(mask.substr(i, 1));
    }
    Color(oldFg, oldBg);
    Locate(r, c);
}

void DrawBox(int top, int left, int bottom, int right, int topStyle, int bottomStyle) {
    // The line fills the space between the two corners, 8 characters for columns 1 to 10; the
    // clamp stops a negative count from becoming a huge string length.
    std::string line(right - left - 1 > 0 ? right - left - 1 : 0, '\xC4');
    Locate(top, left);
    if (topStyle == 1)
        Print("\xDA" + line + "\xBF");
    else
        Print("\xC3" + line + "\xB4");
    for (int r = top + 1; r <= bottom - 1; ++r) {
        Locate(r, left);
        Print("\xB3");
        Locate(r, right);
        Print("\xB3");
    }
    Locate(bottom, left);
    if (bottomStyle == 1)
        Print("\xC0" + line + "\xD9");
    else
        Print("\xC3" + line + "\xB4");
}

namespace {
// One horizontal line of a grid: left end, colWidth times fill per column with a
// separator between columns, right end.
std::string GridLine(int nCols, int colWidth, char left, char fill, char sep, char right) {
    std::string s(1, left);
    // The full line is nCols * colWidth + nCols + 1 characters: 3 columns of 4 make 16.
    for (int k = 0; k < nCols; ++k) {
        if (k > 0) s += sep;
        s += std::string(std::max(colWidth, 0), fill);
    }
    return s + right;
}

void Grid(int row, int col, int nCols, int colWidth, int nRows, int topStyle, int bottomStyle, bool clear) {
    nCols = std::max(nCols, 1);
    colWidth = std::max(colWidth, 0);
    Locate(row, col);
    if (topStyle == 1)
        Print(GridLine(nCols, colWidth, '\xDA', '\xC4', '\xC2', '\xBF'));
    else
        Print(GridLine(nCols, colWidth, '\xC3', '\xC4', '\xC5', '\xB4'));
    for (int r = row + 1; r <= row + nRows; ++r) {
        // Clearing prints the whole row, blanks included, so cell text must be written after the
        // grid.
        if (clear) {
            Locate(r, col);
            Print(GridLine(nCols, colWidth, '\xB3', ' ', '\xB3', '\xB3'));
            continue;
        }
        for (int k = 0; k <= nCols; ++k) {
            // Bars are colWidth + 1 apart: from column 1 with width 4 they stand at 1, 6, 11 and
            // so on, and the cells between are left as they were.
            Locate(r, col + k * (colWidth + 1));
            Print("\xB3");
        }
    }
    // The frame takes nRows + 2 rows in all; with no rows the bottom line follows directly under
    // the top one.
    Locate(row + std::max(nRows, 0) + 1, col);
    if (bottomStyle == 1)
        Print(GridLine(nCols, colWidth, '\xC0', '\xC4', '\xC1', '\xD9'));
    else
        Print(GridLine(nCols, colWidth, '\xC3', '\xC4', '\xC5', '\xB4'));
}
} // namespace

void DrawGrid(int row, int col, int nCols, int colWidth, int nRows, int topStyle, int bottomStyle) {
    Grid(row, col, nCols, colWidth, nRows, topStyle, bottomStyle, false);
}

void DrawGridClear(int row, int col, int nCols, int colWidth, int nRows, int topStyle, int bottomStyle) {
    Grid(row, col, nCols, colWidth, nRows, topStyle, bottomStyle, true);
}

void UnixTimeStr(int64_t seconds, std::string& text) {
    // Whole days and the time of day; a time before 1970 counts back from midnight.
    int64_t days = seconds / 86400, rem = seconds % 86400;
    // Division truncates towards zero, so -1 second gives day 0 and rem -1; this turns it into day
    // -1 at 23:59:59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Civil date of a day count since 1970-01-01 (proleptic Gregorian calendar).
    int64_t z = days + 719468;
    // An era is 400 years, 146097 days. The subtraction for negative z makes the division round
    // down.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Takes out the leap days so that dividing by 365 gives the year within the era, 0 to 399.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    // Years here begin in March, which puts the leap day last. Months 10 and 11 are January and
    // February, hence the extra year below: day 0 gives mp 10, d 1, m 1 and y 1970.
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d", static_cast<int>(d), static_cast<int>(m),
                  static_cast<int>(((y % 100) + 100) % 100), static_cast<int>(rem / 3600),
                  static_cast<int>((rem % 3600) / 60));
    text = buf;
}

void PrintListItem(const std::string& item) {
    // Pos counts from 1, so Pos() - 1 columns are already used. At column 71 of 80, an item of 10
    // characters still fits and one of 11 moves down.
    if (Pos() - 1 + static_cast<int>(item.size()) > kConCols) PrintLn();
    Print(item);
}

} // namespace k7q

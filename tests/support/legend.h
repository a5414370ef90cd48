// Checks of a menu legend's highlighted key names: which cells of its rows are yellow,
// against the cells of the key names the rows print.
#pragma once

#include "platform/console.h"

#include <set>
#include <string>
#include <utility>

namespace k7q::test {

using LegendCell = std::pair<int, int>; // row, column

// The yellow (14) cells of rows first..last.
inline std::set<LegendCell> YellowCells(const Console& con, int first, int last) {
    std::set<LegendCell> cells;
    for (int r = first; r <= last; ++r)
        for (int c = 1; c <= kConCols; ++c)
            if (con.At(r, c).fg == 14) cells.insert({r, c});
    return cells;
}

// The cells of every "<name>" on rows first..last (a name has no blank): the name only,
// or with its brackets.
inline std::set<LegendCell> KeyNameCells(const Console& con, int first, int last, bool brackets) {
    std::set<LegendCell> cells;
    for (int r = first; r <= last; ++r) {
        const std::string text = con.RowText(r);
        for (size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
            const size_t close = text.find('>', open + 1);
            if (close == std::string::npos) break;
            if (close == open + 1) continue;
            if (text.substr(open + 1, close - open - 1).find_first_of(" <") != std::string::npos) continue;
            for (size_t c = brackets ? open : open + 1; c <= (brackets ? close : close - 1); ++c)
                cells.insert({r, static_cast<int>(c) + 1});
            open = close;
        }
    }
    return cells;
}

// The cells as "row,col 'character'" lines, for a failure message.
inline std::string CellList(const Console& con, const std::set<LegendCell>& cells) {
    std::string out;
    for (const auto& [r, c] : cells)
        out +=
            std::to_string(r) + "," + std::to_string(c) + " '" + static_cast<char>(con.At(r, c).ch) + "'\n";
    return out;
}

// Cells highlighted but not part of a key name, and key-name cells left unhighlighted.
inline std::string LegendMismatch(const Console& con, const std::set<LegendCell>& yellow,
                                  const std::set<LegendCell>& keys) {
    std::set<LegendCell> stray, missing;
    for (const auto& cell : yellow)
        if (!keys.count(cell)) stray.insert(cell);
    for (const auto& cell : keys)
        if (!yellow.count(cell)) missing.insert(cell);
    if (stray.empty() && missing.empty()) return "";
    return "yellow, not a key:\n" + CellList(con, stray) + "key, not yellow:\n" + CellList(con, missing);
}

} // namespace k7q::test

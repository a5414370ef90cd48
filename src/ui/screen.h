// Screen helpers every menu uses to look the same.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// Light grey on the shared background colour, then a clear screen.
void ClsNormal();
// Overprints the non-blank characters of a hot-key mask down a column (Vert) or along a
// row (Horz); the cursor and colour are restored afterwards.
void HotKeysVert(int row, int col, const std::string& mask, int fg, int bg);
void HotKeysHorz(int row, int col, const std::string& mask, int fg, int bg);
// A column of hot keys in their brackets: "<" at col, the keys at col + 1 and ">" at col + 2,
// on every row whose key is not a blank.
void HotKeysBracketed(int row, int col, const std::string& keys, int fg, int bg);
// A line-drawing frame; style 1 draws corners, any other style joins to a frame beside it.
void DrawBox(int top, int left, int bottom, int right, int topStyle, int bottomStyle);
// A table of nCols columns of colWidth characters and nRows text rows inside a frame;
// DrawGrid draws only the bars of the inner rows, DrawGridClear also blanks the cells.
void DrawGrid(int row, int col, int nCols, int colWidth, int nRows, int topStyle, int bottomStyle);
void DrawGridClear(int row, int col, int nCols, int colWidth, int nRows, int topStyle, int bottomStyle);
// One item of a listing printed at the cursor: an item that would run past column 80
// starts the next row instead.
void PrintListItem(const std::string& item);
// Seconds since 1970-01-01 00:00 as "dd/mm/yy hh:mm", no time zone applied.
void UnixTimeStr(int64_t seconds, std::string& text);

} // namespace k7q

// Screen helpers every menu uses to look the same.
#pragma once

#include <string>

namespace k7q {

// Light grey on the shared background colour, then a clear screen.
void ClsNormal();
// Overprints the non-blank characters of a hot-key mask down a column (Vert) or along a
// row (Horz); the cursor and colour are restored afterwards.
void HotKeysVert(int row, int col, const std::string& mask, int fg, int bg);
void HotKeysHorz(int row, int col, const std::string& mask, int fg, int bg);
// A line-drawing frame; style 1 draws corners, any other style joins to a frame beside it.
void DrawBox(int top, int left, int bottom, int right, int topStyle, int bottomStyle);

} // namespace k7q

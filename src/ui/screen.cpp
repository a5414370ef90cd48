#include "ui/screen.h"

#include "platform/console.h"
#include "shell/globals.h"

namespace k7q {

void ClsNormal() {
    Color(7, gBgColor);
    Cls();
}

void HotKeysVert(int row, int col, const std::string& mask, int fg, int bg) {
    int r = CsrLin(), c = Pos(), oldFg = CurFg(), oldBg = CurBg();
    Color(fg, bg);
    for (size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == ' ') continue;
        Locate(row + static_cast<int>(i), col);
        Print(mask.substr(i, 1));
    }
    Color(oldFg, oldBg);
    Locate(r, c);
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

} // namespace k7q

// Fields of a screen that show a setting of the program's, not a value read: the sweeps take a
// difference there for no fault.
#pragma once

#include "platform/console.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace k7q::test {

// On the screen whose first row holds the text: the boards' presence pattern is the
// detection's conclusion (a board that gives no answer is taken for absent) and the
// technician's to type.
struct SettingField {
    const char* screen;
    int row, col, len;
};
inline constexpr SettingField kSettings[] = {{"ZQVA Top Menu", 9, 30, 3}};

// Whether row r, column c of the screen lies in such a field.
inline bool InSettingField(const Console& con, int r, int c) {
    return std::any_of(std::begin(kSettings), std::end(kSettings), [&](const SettingField& s) {
        return con.RowText(1).find(s.screen) != std::string::npos && s.row == r && c >= s.col &&
               c < s.col + s.len;
    });
}

} // namespace k7q::test

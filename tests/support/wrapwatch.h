// Hears, for as long as it lives, of every character the program prints past column 80 of
// the console (it wraps onto the next row, or scrolls the screen from row 25, where no line
// end was asked for), and keeps the row it ran off with the text the row held then.
#pragma once

#include "platform/console.h"

#include <string>

namespace k7q::test {

class WrapWatch {
public:
    WrapWatch() {
        SetConsoleWrapHook([this](int row) {
            // One note for each row a print runs off, not one per character.
            const std::string note = "\n  row " + std::to_string(row) + ": " + ScreenText(row);
            if (found_.find(note) == std::string::npos) found_ += note;
        });
    }
    ~WrapWatch() { SetConsoleWrapHook(nullptr); }
    WrapWatch(const WrapWatch&) = delete;
    WrapWatch& operator=(const WrapWatch&) = delete;

    // "" when nothing ran past column 80, else the rows it ran off.
    const std::string& Found() const { return found_; }

private:
    std::string found_;
};

} // namespace k7q::test

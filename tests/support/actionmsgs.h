// The messages a session showed, grouped by the technician's action they fell in: a screen
// recorder that also notes, with every frame, how many keys had been taken at a menu or
// screen prompt (ActionKeys). A message stays on row 24 (white on light red) until its key;
// each new text there counts once, in the action during which it appeared. With `notices`,
// the timed notices (white on magenta or red) of the actions after `noticesAfter` count too:
// they say as much as a message (the start-up's progress lines share their colours).
#pragma once

#include "platform/keyboard.h"
#include "support/fixture.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace k7q::test {

class ActionRecorder : public ScreenRecorder {
public:
    void Present(const Console& con) override {
        ScreenRecorder::Present(con);
        std::string text;
        const Cell c = con.At(24, 3);
        const bool notice = notices && ActionKeys() > noticesAfter && (c.bg == 5 || c.bg == 4);
        if (c.fg == 15 && (c.bg == 12 || notice)) {
            text = con.RowText(24);
            text.erase(0, text.find_first_not_of(' '));
            text.erase(text.find_last_not_of(' ') + 1);
        }
        if (!text.empty() && text != last_) byAction[ActionKeys()].push_back(text);
        last_ = text;
    }
    // The most messages any one action showed.
    size_t MostInOneAction() const {
        size_t most = 0;
        for (const auto& [action, msgs] : byAction) most = std::max(most, msgs.size());
        return most;
    }
    size_t Total() const {
        size_t n = 0;
        for (const auto& [action, msgs] : byAction) n += msgs.size();
        return n;
    }
    // Every message with the action it fell in, for a failure's trace.
    std::string Listing() const {
        std::string out;
        for (const auto& [action, msgs] : byAction)
            for (const auto& m : msgs) out += "action " + std::to_string(action) + ": " + m + "\n";
        return out;
    }
    std::map<uint64_t, std::vector<std::string>> byAction;
    bool notices = false;
    uint64_t noticesAfter = 0;

private:
    std::string last_;
};

} // namespace k7q::test

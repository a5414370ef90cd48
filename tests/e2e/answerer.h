// The technician of the key sessions: answers every message at once while the script's keys
// come at their times, and notes which messages each key cost.
#pragma once

#include "platform/console.h"
#include "platform/keyboard.h"
#include "state/globals.h"
#include "support/fixture.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace k7q::test {

// A technician who reads every message that waits for a key and presses Enter at once (F9
// where the message offers to continue with it), while the script's keys come at their
// times; a notice that goes by itself gets no key. It notes the error messages (white on
// red, row 24) that took a key after each key of the script.
class Answerer : public Keyboard {
public:
    explicit Answerer(ScriptedKeyboard& script, std::function<void(const std::string&)> onKey = {})
        : script_(script), onKey_(std::move(onKey)) {}
    std::string Inkey() override {
        if (InMessageWait()) return waiting_ ? Answer() : "";
        std::string k = script_.Inkey();
        if (!k.empty()) {
            actions.push_back({k, {}});
            if (onKey_) onKey_(k);
        }
        return k;
    }
    bool KeyWaiting() override { return InMessageWait() ? waiting_ : script_.KeyWaiting(); }
    std::string PeekKey() override { return InMessageWait() ? (waiting_ ? "\r" : "") : script_.PeekKey(); }
    // A wait for a key asks this before each poll: a message is waiting for its key.
    bool Exhausted() override {
        if (!InMessageWait()) return script_.Exhausted();
        waiting_ = true;
        return false;
    }
    bool Held(int scan) override { return script_.Held(scan); }

    struct Action {
        std::string key;
        std::vector<std::string> messages;
    };
    std::vector<Action> actions{{"(start-up)", {}}};

private:
    std::string Answer() {
        waiting_ = false;
        const Cell c = Con().At(24, 3);
        std::string row = Con().RowText(24);
        if (c.bg == 12 && c.fg == 15) {
            row.erase(0, row.find_first_not_of(' '));
            row.erase(row.find_last_not_of(' ') + 1);
            auto& m = actions.back().messages;
            m.push_back(row);
            if (m.size() > 200) throw std::runtime_error("messages flood after key " + actions.back().key);
        }
        return row.find("<F9>") != std::string::npos ? KeyF9 : "\r";
    }
    ScriptedKeyboard& script_;
    std::function<void(const std::string&)> onKey_;
    bool waiting_ = false;
};

} // namespace k7q::test

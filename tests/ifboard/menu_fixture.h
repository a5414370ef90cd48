// Shared set-up of the interface-board menu tests: the link fixture with the register map
// of the main menu, typed lines and keys, and screen rows without trailing blanks.
#pragma once

#include "hwaccess/if_fixture.h"
#include "hwaccess/modreg.h"
#include "platform/keyboard.h"
#include "ui/textparse.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace k7q::test {

// The script's keys, and a look at (or a change of) the unit each time the program polls
// for one.
class PollingKeys : public Keyboard {
public:
    PollingKeys(ScriptedKeyboard& keys, std::function<void()> poll) : keys_(keys), poll_(std::move(poll)) {}
    std::string Inkey() override {
        poll_();
        return keys_.Inkey();
    }
    bool KeyWaiting() override { return keys_.KeyWaiting(); }
    std::string PeekKey() override { return keys_.PeekKey(); }
    bool Exhausted() override { return keys_.Exhausted(); }

private:
    ScriptedKeyboard& keys_;
    std::function<void()> poll_;
};

class IfMenuTest : public IfTest {
protected:
    void SetUp() override {
        IfTest::SetUp();
        int sx = 0;
        QZ27x_IniRegMap(sx);
    }
    // Runs a screen until the keys run out; the screen left waiting is recorded too.
    void RunScreen(const std::function<void()>& f) {
        RunUntilKeysRunOut(f);
        rec.Finish();
    }
    // The data bytes of every framed command cmd the PC sent to a slot's first UART since
    // the last look.
    std::vector<std::vector<int>> Frames(int slot, int cmd) {
        const std::string s = Sent(slot);
        auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
        std::vector<std::vector<int>> out;
        for (size_t i = 0; i + 2 < s.size(); ++i) {
            if (at(i) != 0x80 || at(i + 1) != cmd) continue;
            const size_t n = at(i + 2);
            if (i + 3 + 2 * n > s.size()) break;
            std::vector<int> d;
            for (size_t k = 0; k < n; ++k) d.push_back(at(i + 3 + 2 * k) << 4 | at(i + 4 + 2 * k));
            out.push_back(d);
        }
        return out;
    }
    // Types a line for a prompt.
    void Line(const std::string& text) { keys.TypeText(text + "\r"); }
    // One extended key, or the characters of a text.
    void Keys(const std::string& k) {
        if (k.size() == 2 && k[0] == '\xFF')
            keys.Type(k);
        else
            keys.TypeText(k);
    }
    // A screen row without its trailing blanks.
    std::string Row(int row) { return RTrim(K7qTest::Row(row)); }
    // True when some recorded screen showed the text on the row.
    bool Shown(int row, const std::string& text) { return rec.FindRow(row, text) != nullptr; }
};

} // namespace k7q::test

// The keys of a run sorted into the technician's actions: a key taken at a menu or screen
// prompt starts one, a key taken by a message answers it. Counting the answers of each
// action counts the messages it cost (a timed message counts when a key was waiting).
#pragma once

#include "platform/keyboard.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace k7q::test {

class ActionLog : public Keyboard {
public:
    // probe: a number to note beside every key (say, the commands a module acted on).
    explicit ActionLog(ScriptedKeyboard& keys, std::function<int()> probe = {})
        : keys_(keys), probe_(std::move(probe)) {}

    std::string Inkey() override {
        std::string k = keys_.Inkey();
        if (!k.empty()) log.push_back({k, InMessageWait(), probe_ ? probe_() : 0});
        return k;
    }
    bool KeyWaiting() override { return keys_.KeyWaiting(); }
    std::string PeekKey() override { return keys_.PeekKey(); }
    bool Exhausted() override { return keys_.Exhausted(); }
    bool Held(int scan) override { return keys_.Held(scan); }

    struct Key {
        std::string key;
        bool answer; // taken by a message
        int probe;   // the probe's number when the key was taken
    };
    std::vector<Key> log;

    // The messages answered within each action, in order; answers before the first action
    // count as an action of their own.
    std::vector<int> MessagesPerAction() const {
        std::vector<int> n{0};
        for (const Key& k : log) {
            if (!k.answer)
                n.push_back(0);
            else
                ++n.back();
        }
        return n;
    }
    int MostMessagesInAnAction() const {
        const std::vector<int> n = MessagesPerAction();
        return *std::max_element(n.begin(), n.end());
    }
    int Messages() const {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [](const Key& k) { return k.answer; }));
    }
    // The probe's number at the first action key equal to key, or -1.
    int ProbeAt(const std::string& key, int nth = 1) const {
        for (const Key& k : log)
            if (!k.answer && k.key == key && --nth == 0) return k.probe;
        return -1;
    }

private:
    ScriptedKeyboard& keys_;
    std::function<int()> probe_;
};

} // namespace k7q::test

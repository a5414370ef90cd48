// The sweep of every key of a menu on a unit that fails: a keyboard that walks from the main
// menu to the menu swept, presses each key a keyboard gives there in turn, answers every
// message, and leaves whatever screen the key opened until the menu is back. What each key
// did is noted, so that a run on a faulty unit can be held against the same keys on a
// healthy one.
#pragma once

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/termkeys.h"
#include "platform/time.h"
#include "state/globals.h"
#include "support/everykey.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace k7q::test {

// What one swept key did, from the moment it was pressed until its menu was back.
struct KeyVisit {
    std::string key;
    uint64_t firstAction = 0, lastAction = 0;   // its own action and those of the keys that left
    Console end;                                // the screen when its action ended
    bool back = false;                          // its menu came back
    bool main = false;                          // the keys that left its screen reached the main menu
    bool skipped = false;                       // not pressed: the keys before it got stuck
    bool ended = false;                         // the program ended within it
    bool redetected = false;                    // it re-detected the unit, retrying late modules
    int commands = 0;                           // the commands module A acted on within it
    int powerOffs = 0;                          // module A's power-offs within it
    std::vector<std::vector<std::string>> said; // the messages of each of its actions
};

// The technician of the sweep. Keys come `gapUs` apart on the clock; messages are answered at
// once (F9 where the message offers it). Nothing is pressed before the main menu shows; from
// there the path to the menu is typed, then each key of the list at the menu, each followed
// by Esc, Q and Enter in turn until the menu is back (the path again from the main menu).
class KeySweeper : public Keyboard {
public:
    struct Hooks {
        std::function<bool(const Console&)> atMain, atHome;
        std::function<void(size_t)> arm; // before the k-th key is pressed
        std::function<int()> commands, powerOffs;
        // The screen shows a detection power-cycling the modules that did not boot.
        std::function<bool(const Console&)> retrying;
        // The way to the menu is typed again from the main menu: a fault the way would meet
        // (a board the way opens) may be lifted until the next key.
        std::function<void()> reenter;
    };
    // No key comes before firstUs on the clock.
    KeySweeper(std::vector<std::string> path, std::vector<std::string> keys, uint64_t gapUs, Hooks hooks,
               uint64_t firstUs = 0)
        : path_(std::move(path)), keys_(std::move(keys)), gapUs_(gapUs), hooks_(std::move(hooks)),
          dueUs_(firstUs) {}

    std::string Inkey() override {
        if (open_ && hooks_.retrying(Con())) visits.back().redetected = true;
        if (InMessageWait()) return Answer();
        if (!peeked_.empty()) return std::exchange(peeked_, "");
        if (!Due()) return "";
        return Next();
    }
    bool KeyWaiting() override { return InMessageWait() ? waiting_ : !peeked_.empty() || Due(); }
    // The key is chosen when the program first looks at it, from the screen it shows then.
    std::string PeekKey() override {
        if (InMessageWait()) return waiting_ ? "\r" : "";
        if (peeked_.empty() && Due()) peeked_ = Next();
        return peeked_;
    }
    bool Exhausted() override {
        if (InMessageWait()) {
            waiting_ = true;
            return false;
        }
        return done_;
    }

    // The program ended (as it does on some keys): the technician starts it again.
    void ProgramEnded() {
        if (open_) Close(false, true);
        Restart();
    }
    // The program was left waiting for a key that never came: started again too.
    void Restart() {
        peeked_.clear();
        started_ = false;
        pathAt_ = 0;
        leaves_ = 0;
    }
    bool Done() const { return done_; }

    std::vector<KeyVisit> visits;

private:
    static uint64_t Now() { return std::max(NowUs(), CurrentPorts().ClockUs()); }
    bool Due() {
        const uint64_t now = Now();
        if (now == stillAt_) {
            if (++stillPolls_ > 200000)
                throw std::runtime_error("the program polls the keyboard while no clock moves");
        } else {
            stillAt_ = now;
            stillPolls_ = 0;
        }
        return now >= dueUs_;
    }
    std::string Answer() {
        if (!waiting_) return "";
        waiting_ = false;
        return Con().RowText(24).find("<F9>") != std::string::npos ? KeyF9 : "\r";
    }
    std::string Next() {
        const Console& con = Con();
        if (!started_) {
            if (!hooks_.atMain(con)) return "";
            started_ = true;
        }
        std::string k = Decide(con);
        dueUs_ = Now() + gapUs_;
        return k;
    }
    // A prompt a key left on the menu's screen is not the menu: the cursor shows, after the
    // prompt's text, where a line is typed.
    static bool AtPrompt(const Console& con) {
        if (!con.CursorVisible()) return false;
        const std::string before = con.RowText(con.Row()).substr(0, con.Col() - 1);
        return before.find_first_not_of(' ') != std::string::npos;
    }
    std::string Decide(const Console& con) {
        if (open_ && !ended_) {
            visits.back().end = con;
            ended_ = true;
        }
        if (pathAt_ < path_.size()) return path_[pathAt_++];
        if (hooks_.atHome(con) && !AtPrompt(con)) {
            if (open_) Close(true, false);
            if (next_ >= keys_.size()) {
                done_ = true;
                throw NoMoreKeys();
            }
            Open(next_);
            return keys_[next_++];
        }
        if (!path_.empty() && hooks_.atMain(con)) {
            if (open_) visits.back().main = true;
            if (!visits.empty()) hooks_.reenter();
            pathAt_ = 1;
            return path_[0];
        }
        // A screen of the key's: Esc leaves most, Q the others, Enter ends a prompt (a 'Q'
        // typed into it before makes its entry no empty one).
        static const char* const kLeave[] = {"\x1B", "Q", "\r"};
        // A screen these keys do not leave, or a menu the way cannot reach again (a board
        // the way opens no longer answers): the keys after it are not pressed.
        if (++leaves_ > kMaxLeaves) {
            if (open_) Close(false, false);
            done_ = true;
            throw NoMoreKeys();
        }
        return kLeave[(leaves_ - 1) % 3];
    }
    void Open(size_t k) {
        hooks_.arm(k);
        KeyVisit v;
        v.key = keys_[k];
        v.firstAction = ActionKeys() + 1;
        v.commands = hooks_.commands();
        v.powerOffs = hooks_.powerOffs();
        visits.push_back(v);
        open_ = true;
        ended_ = false;
        leaves_ = 0;
    }
    void Close(bool back, bool ended) {
        KeyVisit& v = visits.back();
        if (!ended_) v.end = Con();
        v.back = back;
        v.ended = ended;
        v.lastAction = ActionKeys();
        v.commands = hooks_.commands() - v.commands;
        v.powerOffs = std::max(0, hooks_.powerOffs() - v.powerOffs);
        open_ = false;
    }

    static constexpr int kMaxLeaves = 24;
    std::vector<std::string> path_, keys_;
    std::string peeked_;
    uint64_t gapUs_;
    Hooks hooks_;
    uint64_t dueUs_, stillAt_ = 0;
    int stillPolls_ = 0;
    size_t pathAt_ = 0, next_ = 0;
    int leaves_ = 0;
    bool started_ = false, open_ = false, ended_ = false, waiting_ = false, done_ = false;
};

} // namespace k7q::test

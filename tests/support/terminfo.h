// The terminal descriptions installed on this machine, read through curses, for the tests of
// the keys every terminal type sends. (Compiled apart: curses's header defines a macro for
// every capability name.)
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace k7q::test {

// A key capability of a description: its name (kcuu1, kf5, kUP5, ...) and what it says the key
// sends.
struct KeyCap {
    std::string name, seq;
};

// The names of every description installed in the directories curses looks in.
std::vector<std::string> InstalledTermDescriptions();

// Sets the named description up as curses's current terminal (as the program's routines that
// read the description find it), runs fn with the description's key capabilities, and sets it
// away again. False when it does not load.
bool WithTermDescription(const std::string& name, const std::function<void(const std::vector<KeyCap>&)>& fn);

} // namespace k7q::test

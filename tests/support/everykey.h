// Every key a keyboard gives, for the sweeps that press them all.
#pragma once

#include "platform/keyboard.h"
#include "platform/termkeys.h"

#include <algorithm>
#include <string>
#include <vector>

namespace k7q::test {

// Every key a keyboard gives, as the program reads it: each character of the keyboard
// (Ctrl with a letter included; Line Feed and Delete read as Enter and Backspace), Shift+Tab,
// and the function, cursor and editing keys plain, with Shift and with Ctrl, as the terminal's
// decoder names them (Alt adds nothing to those).
inline std::vector<std::string> EveryKey() {
    std::vector<std::string> keys;
    auto add = [&](const std::string& k) {
        if (!k.empty() && std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    };
    for (int c = 0x01; c <= 0x7E; ++c)
        if (c != '\n') add(std::string(1, static_cast<char>(c)));
    add(KeyShTab);
    for (int mods : {0, kModShift, kModCtrl}) {
        for (int n = 1; n <= 12; ++n) add(FunctionKeyText(n, mods));
        // Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins and Del by their plain scan codes.
        for (int scan : {kScanUp, kScanDown, kScanLeft, kScanRight, kScanHome, 0x4F, 0x49, 0x51, 0x52, 0x53})
            add(EditKeyText(scan, mods));
    }
    return keys;
}

} // namespace k7q::test

#include "baseboard/tbentry.h"

#include "platform/console.h"
#include "state/globals.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <cctype>
#include <climits>

namespace k7q {

bool HexVal(const std::string& text, uint32_t& value) {
    const double v = ValAmp("&H" + LTrim(text));
    if (v > 4294967295.0) {
        NumberRefused(text);
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

bool DecVal(const std::string& text, int& value) {
    const double v = Val(text);
    if (!FitsInt(v, INT_MIN, INT_MAX)) {
        NumberRefused(text);
        return false;
    }
    value = CIntRound(v);
    return true;
}

bool PromptHex(const std::string& prompt, uint32_t& value) {
    const std::string t = LineInput(prompt);
    return !t.empty() && HexVal(t, value);
}

bool PromptDec(const std::string& prompt, int& value) {
    const std::string t = LineInput(prompt);
    return !t.empty() && DecVal(t, value);
}

int InputDec(const std::string& prompt) {
    for (;;) {
        int value = 0;
        // An empty answer is a value here, 0: a refused one is asked for again.
        if (DecVal(LineInput(prompt), value)) return value;
    }
}

int FKeySlot(const std::string& key) {
    const std::string* f[] = {&KeyF1, &KeyF2, &KeyF3, &KeyF4, &KeyF5, &KeyF6, &KeyF7, &KeyF8, &KeyF9};
    for (int i = 0; i < 9; ++i)
        if (key == *f[i]) return i < 8 ? i : -1;
    return -2;
}

std::string CurModText() {
    return gCurMod < 0 ? "*" : Hex(static_cast<uint32_t>(gCurMod + 1));
}

} // namespace k7q

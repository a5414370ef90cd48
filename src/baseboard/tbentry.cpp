#include "baseboard/tbentry.h"

#include "platform/console.h"
#include "state/globals.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <cctype>

namespace k7q {

uint32_t HexVal(const std::string& text) {
    return static_cast<uint32_t>(ValAmp("&H" + LTrim(text)));
}

int DecVal(const std::string& text) {
    return CIntRound(Val(text));
}

bool PromptHex(const std::string& prompt, uint32_t& value) {
    const std::string t = LineInput(prompt);
    if (t.empty()) return false;
    value = HexVal(t);
    return true;
}

bool PromptDec(const std::string& prompt, int& value) {
    const std::string t = LineInput(prompt);
    if (t.empty()) return false;
    value = DecVal(t);
    return true;
}

int InputDec(const std::string& prompt) {
    return DecVal(LineInput(prompt));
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

/*
 * Turns function keys into slot numbers and the selected slot into its display digit: F3 gives
 * slot 2, which is shown as 3.
 */
#include "baseboard/tbentry.h"

#include "platform/console.h"
#include "state/globals.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <cctype>
#include <climits>

namespace k7q {

int FKeySlot(const std::string& key) {
    const std::string* f[] = {&KeyF1, &KeyF2, &KeyF3, &KeyF4, &KeyF5, &KeyF6, &KeyF7, &KeyF8, &KeyF9};
    for (int i = 0; i < 9; ++i)
        if (key == *f[i]) return i < 8 ? i : -1;
    // Distinct from -1, which F9 already uses.
    return -2;
}

std::string CurModText() {
    return gCurMod < 0 ? "*" : Hex(static_cast<uint32_t>(gCurMod + 1));
}

} // namespace k7q

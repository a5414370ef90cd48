/*
 * Draws row 1 of the board menus, turns F1-F8 into a module selection, and detects and sets up the
 * link the menus work over. The shared state is gCurMod, a zero-based module number that is
 * negative for the broadcast selection; selections go through VSelMod.
 */
#include "ifboard/chipmenus.h"

#include "hwaccess/dpr.h"
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifdetect.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/ifuart.h"
#include "platform/time.h"
#include "platform/console.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

namespace k7q {

void TqvaMenuTitle(const std::string& title, int moduleFg) {
    Locate(1, 1);
    Print(title);
    TqvaMenuModuleField(moduleFg);
}

void TqvaMenuModuleField(int moduleFg) {
    Locate(1, 60);
    Print("<F1-F8> Module:");
    if (moduleFg >= 0) Color(moduleFg, 0);
    // Slots count from 0 but are shown from 1, so gCurMod 0 prints "1" and 7 prints "8".
    Print(gCurMod < 0 ? std::string("*") : Hex(static_cast<uint32_t>(gCurMod + 1)));
    if (moduleFg >= 0) Color(7, 0);
}

int TqvaMenuModuleSlot(const std::string& key) {
    const std::string* fk[] = {&KeyF1, &KeyF2, &KeyF3, &KeyF4, &KeyF5, &KeyF6, &KeyF7, &KeyF8};
    for (int i = 0; i < 8; ++i)
        if (key == *fk[i]) return i;
    return -1;
}

bool TqvaMenuModuleKey(const std::string& key) {
    int m = TqvaMenuModuleSlot(key);
    if (m < 0) return false;
    VSelMod(m);
    return true;
}

bool TqvaBoardRuns() {
    // Detection fills these, but only its return value is used here.
    std::string status, name, key;
    int type = 255, rev = 255, comp = 255;
    return LinkDetectFw(TqLink(), status, name, key, type, rev, comp);
}

void TqvaOneModule() {
    if (gCurMod >= 0) return;
    int m = 0;
    VSelMod(m);
}

bool TqvaLinkSetup320k(bool detect, std::string& identity) {
    int type = 0, rev = 0, comp = 0, err = 0;
    std::string status, fwKey;
    // With detect false the short circuit skips detection, so identity goes on as the caller
    // passed it and type, rev and comp as 0.
    if (detect && !LinkDetectFw(TqLink(), status, identity, fwKey, type, rev, comp)) return false;
    Tqva_RCmd_BrdInfo(0, type, rev, comp, fwKey, identity, err);
    Tqva_EnterDebugFast();
    return true;
}

void TqvaPortStatus() {
    Cls();
    PrintLn("PIC Port status:");
    // A port that did not answer shows "--", never the 0 of a missing reply.
    for (int p = 0; p < 3; ++p) {
        int v = 0;
        // The port read commands lie 3 apart: p = 0, 1, 2 gives offsets 0, 3, 6 for A, B, C.
        const bool read = LinkDbgRd(TqLink(), kDbgRdPA + 3 * p, v);
        if (p > 0) PrintZone();
        Print(HexZOr(read, static_cast<uint32_t>(v), 2));
    }
    PrintLn();
    PressAnyKey();
}

} // namespace k7q

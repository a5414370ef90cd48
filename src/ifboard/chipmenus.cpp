#include "ifboard/chipmenus.h"

// These boards' menus arrive with their chips' protocols.

namespace k7q {

void Tqva_LMH_Menu() {}
void Tqva_MAC_Menu() {}
void Tqva_DF410_Menu() {}
void Zqva_DF410_Menu(int&, int&, int&) {}

} // namespace k7q

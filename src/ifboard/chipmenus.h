// Menus of the retimer, LMH and MACOM interface boards.
#pragma once

namespace k7q {

void Tqva_LMH_Menu();
void Tqva_MAC_Menu();
void Tqva_DF410_Menu();
void Zqva_DF410_Menu(int& Sx, int& bus, int& address);

} // namespace k7q

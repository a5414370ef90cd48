// The GS chips of the interface boards reached through the ZQVA link: menu and screen.
#pragma once

#include <string>

namespace k7q {

void Zqva_GS_Menu(int& Sx, int info, const std::string& key);
void Zqva_GS_EditReg(int& Sx, int unit, int lch0, int lch1, const std::string& title, int info);

} // namespace k7q

// The GS chips of the current module's interface board: menu and production screen.
#pragma once

namespace k7q {

void Tqva_GS_Menu();
void Tqva_GS_EditReg(int& unit);

} // namespace k7q

// The interface-board top screen and its equaliser register editor.
#pragma once

#include <string>

namespace k7q {

void Tqva_Menu();
void Tqva_GS_EditReg(int& channel);

} // namespace k7q

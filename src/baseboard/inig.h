// Generator timing and DDR calibration of the modules.
#pragma once

#include <string>

namespace k7q {

void T9b_IniGAll(int play, int std, int r, int s, int p2);
void T9b_ChkDdrMenu();

} // namespace k7q

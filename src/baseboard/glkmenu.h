// Genlock video-standard screen.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void T9bGlk_StdMenu();
void T9bGlk_Menu(int withModules);
void T9bGlk_RefPhaseEdit(int row, int spare);

} // namespace k7q

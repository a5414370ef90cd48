#include "baseboard/glkmenu.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void T9bGlk_StdMenu() {}
void T9bGlk_Menu(int withModules) {}
void T9bGlk_RefPhaseEdit(int row, int spare) {}

} // namespace k7q

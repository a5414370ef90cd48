#include "baseboard/glkmenu.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void T9bGlk_StdMenu() {}

} // namespace k7q

#include "baseboard/testmenu.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void T9b_TestMenu() {}

} // namespace k7q

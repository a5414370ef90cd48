#include "hwaccess/modpicmenu.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void Qz27tPicMenu() {}

} // namespace k7q

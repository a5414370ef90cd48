#include "baseboard/lowres.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void T9b_LowResMenu() {}

} // namespace k7q

#include "baseboard/inigx.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void IniGx(int std, int slotMask) {}

} // namespace k7q

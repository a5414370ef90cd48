#include "baseboard/inigx.h"

// Not built yet: arrives with the transceiver initialisation screens.

namespace k7q {

void IniGx(int /*std*/, int /*slotMask*/) {}

} // namespace k7q

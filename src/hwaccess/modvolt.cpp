#include "hwaccess/modvolt.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void Qz27tModVoltMon() {}

} // namespace k7q

#include "hwaccess/modreg.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void QZ27x_IniRegMap(int& Sx) {}

void Qz27x_Wr32(int& Sx, int addr, uint32_t value) {}

} // namespace k7q

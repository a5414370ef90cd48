#include "hwaccess/dprcmd.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void VRd32(int addr, uint32_t& value) {}

void VWr32(int addr, uint32_t value) {}

} // namespace k7q

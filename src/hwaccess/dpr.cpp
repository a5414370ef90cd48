#include "hwaccess/dpr.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

int VSelMod(int& m) {
    return -1;
}

void VSetDprAccType(int t) {}

} // namespace k7q

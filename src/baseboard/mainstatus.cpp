#include "baseboard/mainstatus.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void DisMainStatus(int& dumpAddr, int& unused) {}

} // namespace k7q

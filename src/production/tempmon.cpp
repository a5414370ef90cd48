#include "production/tempmon.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void TempMonitoring() {}

} // namespace k7q

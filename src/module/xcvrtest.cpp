#include "module/xcvrtest.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void TestMainMenu() {}

} // namespace k7q

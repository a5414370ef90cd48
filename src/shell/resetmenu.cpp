#include "shell/resetmenu.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void ResetMenu() {}

} // namespace k7q

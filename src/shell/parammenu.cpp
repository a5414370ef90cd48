#include "shell/parammenu.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void ParamMenu() {}

} // namespace k7q

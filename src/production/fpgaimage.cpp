#include "production/fpgaimage.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void VGetCurFpgaName(std::string& name) {}

} // namespace k7q

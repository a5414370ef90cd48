#include "baseboard/vidbuf.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void T9b_VidBufMenu() {}

} // namespace k7q

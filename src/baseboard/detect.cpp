#include "baseboard/detect.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void T9b_DetectHw() {}

void T9b_StatusPanel(int c1, int c2, int c3) {}

} // namespace k7q

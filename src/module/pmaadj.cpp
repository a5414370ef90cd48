#include "module/pmaadj.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void QZ27x_PmaAdj(int sx, int eyeSlot, int rowPreset, int brdChange) {}

} // namespace k7q

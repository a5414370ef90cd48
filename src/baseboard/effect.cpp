#include "baseboard/effect.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void T9b_EffectMenu() {}

} // namespace k7q

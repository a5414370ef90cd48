#include "baseboard/inig.h"

// Not built yet: arrives with the video generator screens.

namespace k7q {

void T9b_IniGAll(int /*play*/, int /*std*/, int /*r*/, int /*s*/, int /*p2*/) {}

} // namespace k7q

#include "baseboard/codec.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void T9b_CodecMenu() {}

} // namespace k7q

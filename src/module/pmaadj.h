// The PMA adjust screen.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void QZ27x_PmaAdj(int sx, int eyeSlot, int rowPreset, int brdChange);

} // namespace k7q

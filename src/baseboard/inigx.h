// Transceiver initialisation of the modules for an output standard.
#pragma once

#include <string>

namespace k7q {

void IniGx(int std, int slotMask);

} // namespace k7q

// Transceiver initialisation of every active module for an output standard.
#pragma once

namespace k7q {

void IniGx(int std, int slotMask);

} // namespace k7q

// Transceiver initialisation of the video modules for an output standard.
#pragma once

namespace k7q {

// std: an output-standard code in its low nibble (the whole low byte goes to the module);
// slotMask: bit i = slot i, among the active slots. The selection is left as it was.
void IniGx(int std, int slotMask);

} // namespace k7q

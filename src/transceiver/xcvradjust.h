// Full-screen editors of the analog settings (PMA) and DFE taps of base-FPGA transceiver
// channels first..last (key C cycles through them).
#pragma once

#include <cstdint>

namespace k7q {

void Adj_PmaParam(uint8_t first, uint8_t last);
void Adj_DfeTap(uint8_t first, uint8_t last);

} // namespace k7q

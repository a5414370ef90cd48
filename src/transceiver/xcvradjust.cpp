#include "transceiver/xcvradjust.h"

namespace k7q {

void Adj_PmaParam(uint8_t, uint8_t) {}
void Adj_DfeTap(uint8_t, uint8_t) {}

} // namespace k7q

// Transceiver reconfiguration.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void QZ27x_LdOdiTbl();
void QZ27x_LdRxRateTbl();
void QZ27x_ReCal(int& Sx, int lch, int side);

} // namespace k7q

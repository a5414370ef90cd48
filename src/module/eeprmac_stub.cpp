/*
 * Computes the address from Sx bits 10-8 and index alone: slot 2 with index 3 ends in 0x23.
 */
#include "module/eeprmac_stub.h"

namespace k7q {

void QZ27x_GetEeprMac(int& Sx, int index, uint32_t& macLow, int& macHigh, int& ok) {
    ok = 0;
    const uint32_t slot = static_cast<uint32_t>(Sx >> 8 & 7);
    macHigh = gMacOui >> 8 & 0xFFFF;
    macLow = static_cast<uint32_t>(gMacOui & 0xFF) << 24 | 0x01u << 16 | 0xC0u << 8 |
             ((16 * slot + static_cast<uint32_t>(index)) & 0xFF);
}

} // namespace k7q

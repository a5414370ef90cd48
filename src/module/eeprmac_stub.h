// TEMPORARY: stands in for the identity-EEPROM MAC reader until the module EEPROM routines
// land; replace this file (and its include in udpcore.cpp) with them.
//
// It reads no EEPROM: every module gets the fallback address that the reader gives a
// module without a valid information block.
#pragma once

#include <cstdint>

namespace k7q {

// The maker's MAC prefix (a setting): locally administered, ours. Becomes the shared
// setting that the EEPROM routines bring.
inline int gMacOui = 0x024B37;

// MAC number index (from 0) of the module's table: macHigh = the first two bytes,
// macLow = the last four; ok = 1 when it came from a valid block (never here).
void QZ27x_GetEeprMac(int& Sx, int index, uint32_t& macLow, int& macHigh, int& ok);

} // namespace k7q

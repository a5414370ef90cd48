// The LMH equalisers and cable drivers of the T9B_6J8Z interface board: register access
// through the current module's PIC (in debug mode), the fixed register sequences that set
// a device's rate, reset it and read its status, and the eye capture.
//
// Devices 1-4: odd numbers the LMH1219 equalisers, even numbers the LMH1218 drivers.
// Registers are 8-bit within the page that register 0xFF selects (0 shared, 4 CTLE/CDR,
// 5 EQ/CD).
#pragma once

#include "ifboard/chipeye.h"

namespace k7q {

// Each access returns false when the PIC's reply did not come whole (the link's time-out
// message has then been shown); a missing value reads as 0.
bool Tqva_LMH_SPI_Rd(int device, int reg, int& value);
bool Tqva_LMH_SPI_Wr(int device, int reg, int value);
// One burst: four rows (first..first+3) of 64 columns into the eye array.
bool Tqva_LMH_SPI_RdEOM(int device, int firstRow, ChipEye& m);
// new = (value AND mask) OR (old AND NOT mask): reads, then writes, also under mask 0xFF.
// Nothing is written when the read got no reply.
bool Tqva_LMH_SPI_WrMsk(int device, int reg, int value, int mask);
// Reads up to `tries` times until (register AND mask) = expected; a time-out is shown. A
// read that got no reply ends the poll without a message of its own (the link showed it):
// false then.
bool PIC_SPI_LMH_NR(int device, int reg, int expected, int mask, int tries);
// Selects the page (bits 2-0 of register 0xFF) that the device's next accesses reach.
bool Tqva_LMH_Page(int device, int page);

void Tqva_LMH_RegReset(int device);
void Tqva_LMH_CdrReset(int device);
void Tqva_LMH_RateCom(int device);
void Tqva_LMH_RateSdi(int device);
void Tqva_LMH_Rate10G(int device);
void Tqva_LMH_CfgSdi(int device);
void Tqva_LMH_Cfg10G(int device);
void Tqva_LMH_RdEomPair(int device, int& first, int& second);
// field: the rate code, 15 when the device is not locked.
void Tqva_LMH_RdStatus(int device, int& field);
// boost: register 0x52 once locked, 0xFF when the device never locks.
void LMH1218_RdBoost(int device, int& boost);
// vRange 0-3, 4 automatic. An unlocked device has no eye to measure: NotMeasured, every
// cell kEomNotMeasured (never the zeros of an open eye). Failed when a command got no
// reply: the capture stopped there, and no cell of it is a count.
EomResult Tqva_LMH_Eom(int device, int vRange, int eomValue, ChipEye& m);

} // namespace k7q

// The retimer screen of a module: the four channels of the retimer on the module's own
// I2C bus (status, settings, eye captures) beside two transceiver channels of the FPGA
// (their analog settings and eyes).
#pragma once

#include "module/eyeplot.h"

namespace k7q {

// Retimer registers of a channel page.
constexpr int kDfPage = 0xFF;
constexpr int kDfStatus = 0x02;
constexpr int kDfOpening = 0x27;
constexpr int kDfRangeUsed = 0x29;
constexpr int kDfVod = 0x2D;
constexpr int kDfEomSet = 0x2A;
constexpr int kDfCapCtl = 0x24;
constexpr int kDfCapData = 0x25;
constexpr int kDfReset = 0x00;
constexpr int kDfCtle = 0x03;
constexpr int kDfRateSel = 0x09;
constexpr int kDfCdr = 0x0A;
constexpr int kDfLim = 0x13;
constexpr int kDfEmph = 0x15;
constexpr int kDfDivider = 0x18;
constexpr int kDfAdaptMode = 0x31;
constexpr int kDfRateWord = 0x60;

// Low two bits of Sx: 1 and 3 choose the title of a sister-board family.
void DF410_DisStatus(int& Sx, int bus, int addr, int lch1, int lch2);
// One eye of retimer channel 0-3: range 0-3, or 4 for automatic; eomSet goes to register
// 0x2A; burst: counts per read. True when every count came; otherwise m is no eye and is
// not to be drawn (the chip's settings are still put back as far as it answers).
bool DF410_RdEom(int& Sx, int bus, int addr, int ch, int range, int eomSet, int burst, EomMatrix& m);
// "EOM410.txt" in the current directory, in the lines of "EOM.txt".
void DF410_WrEomTxt(const EomMatrix& m);

} // namespace k7q

// The retimer screen of a module: the four channels of the retimer on the module's own
// I2C bus (status, settings, eye captures) beside two transceiver channels of the FPGA
// (their analog settings and eyes).
#pragma once

#include "module/eyeplot.h"

#include <array>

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

// The rate presets of the retimer's channels by the key that loads them: registers
// 0x60-0x64, 0x09 and 0x18 (the divider), in that order. Both retimer screens load them on
// all four channels.
struct DfRate {
    char key;
    std::array<int, 7> values;
};
inline constexpr DfRate kDfRates[] = {
    {'G', {0x00, 0xB2, 0x00, 0xB2, 0xFF, 0x04, 0x30}}, // GbE
    {'D', {0x90, 0xB3, 0x90, 0xB3, 0xFF, 0x04, 0x00}}, // 10G
    {'1', {0x57, 0xBB, 0x57, 0xBB, 0xFF, 0x04, 0x30}}, // HD (1.5G)
    {'L', {0x57, 0xBB, 0x57, 0xBB, 0xFF, 0x04, 0x20}}, // 3G
    {'6', {0x57, 0xBB, 0x57, 0xBB, 0xFF, 0x04, 0x10}}, // 6G
    {'H', {0x57, 0xBB, 0x57, 0xBB, 0xFF, 0x04, 0x00}}, // 12G
    {'2', {0x74, 0xC0, 0x74, 0xC0, 0xFF, 0x04, 0x00}}, // 12.5G
};
// The preset of a key of the table, or nullptr.
const DfRate* DfRateOf(char key);

// Low two bits of Sx: 1 and 3 choose the title of a sister-board family.
void DF410_DisStatus(int& Sx, int bus, int addr, int lch1, int lch2);
// One eye of retimer channel 0-3: range 0-3, or 4 for automatic; eomSet goes to register
// 0x2A; burst: counts per read. True when every count came; otherwise m is no eye and is
// not to be drawn (the chip's settings are still put back as far as it answers).
bool DF410_RdEom(int& Sx, int bus, int addr, int ch, int range, int eomSet, int burst, EomMatrix& m);
// "EOM410.txt" in the current directory, in the lines of "EOM.txt".
void DF410_WrEomTxt(const EomMatrix& m);

} // namespace k7q

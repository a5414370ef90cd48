// The PMA adjust screen: the analog settings of a module's transceiver channels, read and
// written live, with four eye slots for full scans and quick eyes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace k7q {

// The named transceiver channels of a video module in screen order; the four rows after
// the last name hold channel 0.
struct LchRow {
    const char* name; // four characters
    int lch;
};
constexpr int kLchRows = 20;
extern const std::array<LchRow, 24> kLchMap;

// Lowest and highest value of a setting 0-12, as its register fields can hold it.
void PmaRange(int index, int& lo, int& hi);

// sx: select word (module bits 11-8, route 7-4, board kind 3-0) or -1 to keep the current
// module; eyeSlot: slot selection preset or -1; rowPreset: channel row for the four slots
// or -1. The presets act once.
void QZ27x_PmaAdj(int sx, int eyeSlot, int rowPreset, int brdChange);
void QZ27x_Chk_J2fT9b_Lnk(int sx);

} // namespace k7q

// The eye array every chip screen keeps for the whole run: 64 rows by columns -31 to 63.
// A module transceiver eye fills columns -31 to 31 (as EyeMap), a chip eye monitor columns
// 0 to 63 (as EomMatrix); the GS chips fill -31 to 31.
#pragma once

#include <array>
#include <cstdint>

namespace k7q {

// A cell the chip did not measure: it draws in the grey of the most errors, never as part of
// an open eye.
constexpr int32_t kEomNotMeasured = 0xFFFF;

// What one chip eye capture brought back.
enum class EomResult {
    Captured,    // every count came from the chip
    NotMeasured, // the chip answered but had no eye to measure (no lock): every cell kEomNotMeasured
    Failed,      // a transfer failed (its message shown): nothing of it is drawn or kept
};

struct ChipEye {
    static constexpr int kRows = 64, kFirstCol = -31, kLastCol = 63;
    std::array<std::array<int32_t, kLastCol - kFirstCol + 1>, kRows> cell{};
    int32_t& At(int row, int col) { return cell[row][col - kFirstCol]; }
    int32_t At(int row, int col) const { return cell[row][col - kFirstCol]; }
};

} // namespace k7q

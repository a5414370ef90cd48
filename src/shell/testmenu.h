// The base-board test screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace k7q {

void T9b_TestMenu();
void T9b_Menu2022();

// The running time code of the timecode test, one step per field.
struct TimeCode {
    int hours = 0, minutes = 0, seconds = 0, field = 0;
};
// One field on: the field counter wraps at the rate into seconds, minutes and hours; with
// drop-frame, frames 0 and 1 of every minute not divisible by ten are skipped.
void TcNextField(TimeCode& tc, int rate, bool dropFrame);
// The eight digits in sending order, with the field bit and the drop-frame flag.
std::array<int, 8> TcDigits(const TimeCode& tc, bool fifty);

} // namespace k7q

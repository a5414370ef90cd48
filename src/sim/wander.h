// Readings that move a little from one read to the next, as a running unit's temperatures and
// voltages do (scenario "readings_move"). The move is counted by the device's own reads, not
// by the clock, so two runs that make the same reads see the same values. It goes round five
// offsets, each different from the four before it (a value kept from an earlier read never
// equals the one read now), and stays within two steps either way.
#pragma once

namespace k7q::sim {

inline int Wander(int read, int step) {
    static constexpr int kOffsets[5] = {0, 2, -1, 1, -2};
    return kOffsets[read % 5] * step;
}

} // namespace k7q::sim

#include "platform/random.h"

namespace k7q {

namespace {
uint32_t gState = 1;
}

void Randomize(uint32_t seed) { gState = seed; }

int Rnd15() {
    // The classic linear congruential step; the top bits are the best ones.
    gState = gState * 1103515245u + 12345u;
    return static_cast<int>((gState >> 16) & 0x7FFF);
}

} // namespace k7q

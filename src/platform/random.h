// The seeded generator with 15 bits per draw.
#pragma once

#include <cstdint>

namespace k7q {

// Seeds the generator; the same seed gives the same sequence within a run.
void Randomize(uint32_t seed);
// The next draw, 0 to 32767.
int Rnd15();

} // namespace k7q

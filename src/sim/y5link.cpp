/*
 * Simulates error counts on a link whose two ends each generate and count errors. No timer drives
 * it: register accesses from either end first call Update, which adds the errors due since the
 * previous access. Both ends share one time stamp.
 */
#include "sim/y5link.h"

#include <bit>

namespace k7q::sim {

namespace {
constexpr double kUsPerRateUnit = 100000.0; // the rate counts errors per 100 ms

int KindOf(int pattern) {
    const int bits = std::popcount(static_cast<unsigned>(pattern & 0xFFFF));
    return bits <= 1 ? 0 : bits == 2 ? 1 : 2;
}
} // namespace

Y5Link::Y5Link(Unit& unit, ModFpga& module, int noise) : unit_(unit), mod_(module), noise_(noise) {
    mod_.regs.AddHandler(
        kModReg, kModReg + 3,
        [this](uint32_t a, int w) -> uint32_t {
            Update();
            const uint32_t v = static_cast<uint32_t>(mod.Count(0) | mod.Count(1) << 8 | mod.Count(2) << 16);
            // With counts 5, 2 and 0, v is 0x0205; a one-byte read at kModReg + 1 gives 2.
            return (v >> (8 * (a - kModReg))) & (w >= 4 ? 0xFFFFFFFF : (1u << (8 * w)) - 1);
        },
        [this](uint32_t a, uint32_t v, int w) {
            Update();
            mod_.regs.Poke(a, v, w);
            // Peeking the whole word after the poke lets a partial write keep the other bytes'
            // settings.
            const uint32_t word = mod_.regs.Peek(kModReg, 4);
            mod.rate = static_cast<int>(word & 0xFF);
            mod.pattern = static_cast<int>(word >> 16);
        });
}

void Y5Link::Update() {
    const uint64_t now = unit_.NowUs();
    const double dt = static_cast<double>(now - lastUs_) / kUsPerRateUnit;
    lastUs_ = now;
    // lastUs_ has already advanced, so time spent stopped is dropped, not counted later.
    if (!mod_.Responds()) return;
    // Each end counts what the other end's generator sends.
    y5.errors[KindOf(mod.pattern)] += mod.rate * dt;
    mod.errors[KindOf(y5.pattern)] += y5.rate * dt;
    y5.errors[0] += noise_ * dt;
    mod.errors[0] += noise_ * dt;
}

int Y5Link::ReadY5(int offset) {
    Update();
    if (offset == 3) return mod_.Responds() ? 1 : 0;
    return y5.Count(offset);
}

void Y5Link::WriteY5(int offset, int value) {
    // Bills the elapsed time at the old rate and pattern before either changes.
    Update();
    if (offset == 0)
        y5.rate = value & 0xFF;
    else if (offset == 1)
        y5.pattern = (y5.pattern & 0xFF00) | (value & 0xFF);
    else if (offset == 2)
        y5.pattern = (y5.pattern & 0x00FF) | (value & 0xFF) << 8;
}

} // namespace k7q::sim

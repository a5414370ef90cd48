#include "sim/genlock.h"

namespace k7q::sim {

Genlock::Genlock(Unit& unit, const GenlockScenario& sc) : unit_(unit), sc_(sc) {
    for (const auto& [i, v] : sc_.registers) regs[i & 0xFF] = static_cast<uint8_t>(v);
    busyUntilUs_ = static_cast<uint64_t>(sc_.resetBusyMs) * 1000;
}

int Genlock::Read(int port) {
    if (!sc_.fitted) return 0xFF;
    switch (port - kBase) {
    case 0: return regs[index];
    case 1: return index;
    case 3: return unit_.NowUs() < busyUntilUs_ ? 0xFF : sc_.identity;
    default: return 0xFF;
    }
}

void Genlock::Write(int port, int value) {
    if (!sc_.fitted) return;
    switch (port - kBase) {
    case 0: regs[index] = static_cast<uint8_t>(value); break;
    case 1: index = value & 0xFF; break;
    default: break;
    }
}

void Genlock::UnitReset() { busyUntilUs_ = unit_.NowUs() + static_cast<uint64_t>(sc_.resetBusyMs) * 1000; }

} // namespace k7q::sim

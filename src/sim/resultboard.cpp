/*
 * Puts a small register board in front of the auxiliary pair: accesses inside its window of
 * indexes are served here, the rest go on to AuxRegs, whose index decides between the two.
 */
#include "sim/resultboard.h"

#include "sim/auxregs.h"

namespace k7q::sim {

ResultBoard::ResultBoard(const Unit& unit, AuxRegs& aux, const ResultBoardScenario& sc)
    : unit_(unit), aux_(aux), sc_(sc), nextClearUs_(static_cast<uint64_t>(sc.clearEveryMs) * 1000) {}

bool ResultBoard::Window() const {
    return sc_.fitted && aux_.index >= kSelIndex && aux_.index <= kDataIndex;
}

// Runs ahead of each port access, so a due clear shows in that very read. Missed periods merge: at
// 1000 ms, a first access at 3.5 s makes one request, the next due at 4 s.
void ResultBoard::Tick() {
    if (sc_.clearEveryMs <= 0) return;
    const uint64_t every = static_cast<uint64_t>(sc_.clearEveryMs) * 1000;
    if (unit_.NowUs() < nextClearUs_) return;
    while (nextClearUs_ <= unit_.NowUs()) nextClearUs_ += every;
    ++clearRequests;
    RequestClear();
}

int ResultBoard::Read(int port) {
    Tick();
    if (port == AuxRegs::kIndexPort || !Window()) return aux_.Read(port);
    switch (aux_.index) {
    case kSelIndex: return selector;
    case kModeIndex: return mode;
    default: return mode == kMode ? regs[selector] : 0xFF;
    }
}

void ResultBoard::Write(int port, int value) {
    Tick();
    if (port == AuxRegs::kIndexPort || !Window()) return aux_.Write(port, value);
    switch (aux_.index) {
    case kSelIndex: selector = value & 0xFF; break;
    case kModeIndex: mode = value & 0xFF; break;
    default:
        if (mode == kMode) regs[selector] = static_cast<uint8_t>(value);
        break;
    }
}

} // namespace k7q::sim

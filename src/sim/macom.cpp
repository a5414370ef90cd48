/*
 * Answers each exchange with the register values the one before it asked for, so reading takes
 * two: the first notes the value in pending_, the second clocks it out.
 */
#include "sim/macom.h"

namespace k7q::sim {

MacomChain::MacomChain(const MacomChainScenario& sc) : sc_(sc) {
    for (int d = 0; d < kDevices; ++d) regs_[d][0] = static_cast<uint8_t>(0x10 + d + 1);
}

std::vector<uint8_t> MacomChain::Exchange(const std::vector<uint8_t>& tx, bool selected) {
    std::vector<uint8_t> rx(tx.size(), 0xFF);
    if (!selected) return rx;
    ++exchanges;
    std::array<int, kDevices> next{-1, -1, -1, -1};
    // Slot k (bytes 2k, 2k+1) belongs to device 4 - k.
    for (size_t k = 0; k < 4 && 2 * k + 1 < tx.size(); ++k) {
        const int d = 3 - static_cast<int>(k);
        const bool stuck = sc_.stuckDevice == d + 1;
        if (!stuck && pending_[d] >= 0) rx[2 * k + 1] = static_cast<uint8_t>(pending_[d]);
        const uint8_t addr = tx[2 * k], data = tx[2 * k + 1];
        if (stuck) continue;
        // The value is taken now, so a write in the next exchange does not alter the answer it
        // brings back.
        if (addr & 0x80) next[d] = regs_[d][addr & 0x7F];
        else regs_[d][addr] = data;
    }
    pending_ = next;
    return rx;
}

} // namespace k7q::sim

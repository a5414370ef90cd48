// The PTP link's read-back registers of a module, as the base board's test logic echoes
// them.
//
// Model: 0x7FC0-0x7FE0 and 0x7FFC keep what is written (plain storage). An 8-bit write of
// 0 to read-back register i (0x7F80 + 4i, i = 0-15) latches its echo, which every read of
// it returns until the next latch: bit 8 set (the link is up) with, for i = 0, 0x80 | slot
// << 4; for i = 1-3 the fixed words 0xF4, 0xAA, 0x55; for i = 4-15 byte i mod 4 of test
// word i div 4 (0x7FC0 + 4 (i div 4)) as it was when latched.
// Faults: the link is down (bit 8 clear, the low byte still echoed); a register clears to
// 0 after its first read; one bit of one register's echo flipped.
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>

namespace k7q::sim {

class ModFpga;

class PtpEcho {
public:
    static constexpr uint32_t kFirst = 0x7F80;
    static constexpr uint32_t kLast = 0x7FBF;
    static constexpr uint32_t kTestWords = 0x7FC0;

    // Attaches itself to the module's register space.
    PtpEcho(ModFpga& fpga, const PtpScenario& sc);

    // The echo register i latches now.
    uint32_t EchoOf(int i) const;

    std::array<uint32_t, 16> latched{};
    std::array<bool, 16> readSinceLatch{};
    int latches = 0;

private:
    ModFpga& fpga_;
    PtpScenario sc_;
};

} // namespace k7q::sim

// Video-path registers of a module that the base-board test tools read back.
//
// Model:
// - 0x114C: a field counter. It reads the value last written plus the genlock fields
//   output since that write. Fault (scenario): after that many fields it misses one, so
//   it reads one lower from then on.
// - 0x2140 and 0x2144: the time-code sender. A write to 0x2144 starts a code with that
//   header; each write to 0x2140 adds one digit. The last code of every header is kept.
//   Reads of 0x2140 give the time code received on the first video input (vidin.h).
// - 0x1038: the split FIFO. Reads bits 25-16 the FIFO level, bits 15-0 the low half last
//   written (bits 9-8 the phase select). The level starts at 512 and drifts with the
//   genlock VCXO: each DAC unit above the scenario's equilibrium lowers it by one level
//   per 32 ms of unit time, each unit below raises it, and it stays within 0-1023. The
//   phase bits change only with a write that has bit 14 (the strobe) set.
// - 0x1148: a debug register whose value changes on every read.
// - 0x2058 + c x 0x800 (channel c 0-3): writing 0 latches the channel's measured input
//   delay into 0x2040 + c x 0x800 (bits 15-0 the delay in clocks, bits 23-16 the buffer
//   level). The delays are fixed per slot and channel.
#pragma once

#include "sim/modfpga.h"
#include "sim/unit.h"

#include <cstdint>
#include <map>
#include <vector>

namespace k7q::sim {

class VidRegs {
public:
    static constexpr uint32_t kFieldCnt = 0x114C;
    static constexpr uint32_t kTcData = 0x2140;
    static constexpr uint32_t kTcCtrl = 0x2144;
    static constexpr uint32_t kFifo = 0x1038;
    static constexpr uint32_t kDebug = 0x1148;
    static constexpr uint32_t kDelayLatch = 0x2058;
    static constexpr uint32_t kDelay = 0x2040;
    static constexpr uint32_t kChStep = 0x800;

    VidRegs(Unit& unit, ModFpga& module, const ModuleScenario& sc);

    // The delay latched for channel c.
    static uint32_t DelayOf(int slot, int c) {
        return static_cast<uint32_t>((0x40 + c) << 16 | (1200 + 10 * c + slot));
    }

    std::map<uint32_t, std::vector<int>> tcCodes; // by header
    double fifoLevel = 512.0;
    int fifoLow = 0;
    int strobes = 0;
    std::vector<uint32_t> fifoWrites; // the last words written to 0x1038, oldest first
    uint32_t debugValue = 0x80000406;

private:
    uint32_t FieldCount();
    void Drift();

    Unit& unit_;
    ModFpga& mod_;
    int skipAfter_;
    int equilibrium_;
    uint32_t fieldBase_ = 0;
    uint64_t fieldAtWrite_ = 0;
    uint32_t tcHeader_ = 0;
    uint64_t lastUs_ = 0;
};

} // namespace k7q::sim

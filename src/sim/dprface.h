// The module's face of its dual-port RAM (DPR).
//
// Model: module registers 0x4000-0x5FFF are the slot's 8 KB mailbox DPR as the module
// sees it. Register 0x4000 + o is mailbox byte o, the byte the PC reaches in page o / 32
// at offset o % 32 of the slot's window, so what either face writes the other reads.
// Registers 0x6000-0x7FFF stay plain module memory (the upper half the editor shows and
// its test area). A write from this face never arms the mailbox: only the PC starts
// commands.
// Fault (scenario): the first read of one offset comes back with bit 0 flipped; the
// memory itself keeps the right byte.
#pragma once

#include "sim/modfpga.h"

#include <cstdint>

namespace k7q::sim {

class DprFace {
public:
    static constexpr uint32_t kBase = 0x4000;
    static constexpr uint32_t kSize = 0x2000;

    DprFace(ModFpga& module, ModFpga::Mailbox& mailbox, int badReadOffset);

    int badReadsServed = 0;

private:
    uint32_t Read(uint32_t addr, int width);
    void Write(uint32_t addr, uint32_t value, int width);

    ModFpga& mod_;
    ModFpga::Mailbox& mb_;
    int badRead_;
};

} // namespace k7q::sim

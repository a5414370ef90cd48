// The test image's DMA between the processor-side memory and the FPGA's memory, and its
// burst writer into the processor-side memory.
//
// Model:
// - Chains: a 32-bit write of a descriptor table's processor-side address to 0x10A4 runs
//   that chain from the processor-side memory into the FPGA's memory (the module memory of
//   the block commands); to 0x10A0 the other way. A descriptor is four words in the
//   processor-side memory: FPGA address, control (bit 31 the last descriptor, bits 30-24
//   the burst length, bits 23-0 the byte count - 1), processor-side address, 0. The chain
//   ends with its last descriptor, or after 256 (a table without a last one). The bytes
//   move when the chain is done, one byte per 4 ns of the unit clock after the start
//   (128 KB take 524 us); the chain then sets bit 1 (from the processor side, 0x10A4) or
//   bit 0 (to it, 0x10A0) of 0x1140. Writing 1s to 0x1140 clears those bits. A chain
//   started while another of the same direction runs replaces it. Fault "hps_never_done":
//   no chain ever finishes (nothing moves, no bit).
// - Burst writer: 0x1084 is the control word (bit 31 on, bits 30-24 the burst size in 32
//   bytes, bits 23-0 the byte count - 1); a write of 0x1080 sets the processor-side address
//   the next words go to; each 32-bit write of 0x1088 then stores its word there and moves
//   on by 4, until the count is used up (later words are dropped) or the writer is off.
// - All these registers also keep what was written.
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>

namespace k7q::sim {

class Unit;
class ModFpga;

class HpsDma {
public:
    static constexpr uint32_t kBurstAddr = 0x1080, kBurstCtl = 0x1084, kBurstData = 0x1088;
    static constexpr uint32_t kToHps = 0x10A0, kFromHps = 0x10A4, kIrq = 0x1140;
    static constexpr int kMaxDescriptors = 256;
    static constexpr uint32_t kBytesPerUs = 256;

    struct Chain {
        bool running = false;
        uint32_t table = 0;
        uint64_t doneUs = 0;
        int runs = 0; // chains finished
    };

    HpsDma(const Unit& unit, ModFpga& fpga, const DmaScenario& sc);

    // 0: to the processor side (0x10A0, bit 0), 1: from it (0x10A4, bit 1).
    const Chain& chain(int dir);
    uint32_t Irq();
    uint32_t burstNext = 0; // processor-side address of the next burst word
    uint32_t burstLeft = 0; // bytes the burst may still write
    int burstWords = 0;     // words stored

private:
    void Start(int dir, uint32_t table);
    void Advance();
    // The bytes of a chain's descriptors.
    uint32_t ChainBytes(uint32_t table);
    void Move(int dir, uint32_t table);

    const Unit& unit_;
    ModFpga& fpga_;
    DmaScenario sc_;
    std::array<Chain, 2> chains_{};
    uint32_t irq_ = 0;
};

} // namespace k7q::sim

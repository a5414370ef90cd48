// A module's video buffer as its macroblock FIFO shows it.
//
// Model:
// - Pictures are kept as macroblocks of 256 32-bit words, one per (buffer selector, field
//   flag, block row, block column); a block never written reads 0.
// - A set-up block opens the FIFO when its control word goes from 4 to 5: the channel
//   blocks at 0x2200 + 0x800 c (c 0-3) and the all-channel block at 0x1A00. The FIFO then
//   fills blocks of the selector in the block's word +4 and the field flag in bit 8 of its
//   word +8. There is one data path (0x2234/0x2238), so the last block opened holds.
//   Every register here also keeps what was written, as plain storage.
// - A write to 0x2238 with a zero low byte positions the FIFO at a block (column in bits
//   31-16, row in bits 15-8); each write to 0x2234 then stores the next word of it. A
//   block that is left (a new position, a control word, a read of the flags) with other
//   than 256 words raises error flag bit 0; words past the 256th are lost.
// - Writing 0xC0 and then 0x40 to 0x2238 arms the analyser: from then on each read of
//   0x2234 gives the next word of blocks (0, row), (1, row), ... in position order, for
//   the row in the low byte of 0x1A08, the field flag in its bit 8 and the selector in
//   0x2204 (in the FIFO of the fill 0x2234 reads 0).
// - A read of 0x2238 gives the error flags in the low byte; writing 4 and then 0 clears
//   them (that 0 positions nothing). Scenario: flags raised from power-up on.
// - Writes to the buffer control 0x1A00 (run, freeze, codec modes) are logged.
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace k7q::sim {

class ModFpga;

class VidBuf {
public:
    static constexpr uint32_t kAllBlock = 0x1A00, kAllRow = 0x1A08;
    static constexpr uint32_t kChBlock = 0x2200, kChStep = 0x800;
    static constexpr uint32_t kData = 0x2234, kPos = 0x2238;
    static constexpr uint32_t kFlagCount = 0x01;

    using Block = std::array<uint32_t, 256>;
    // (selector, field flag, block row, block column)
    using Key = std::tuple<uint32_t, int, int, int>;

    VidBuf(ModFpga& fpga, const ModuleScenario& sc);

    // A block as stored (all 0 when never written).
    Block At(uint32_t selector, int field, int row, int col) const;

    std::map<Key, Block> blocks;
    int flags;
    // The FIFO's open set-up and position, and the words the open block has taken.
    uint32_t selector = 0;
    int field = 0;
    bool positioned = false;
    Key current{};
    int words = 0;
    // The analyser's read-out: armed, and its next word.
    bool reading = false;
    Key readKey{};
    uint64_t readIndex = 0;
    int blocksWritten = 0;
    // Words written to the buffer control 0x1A00, oldest first (the last 256 kept).
    std::vector<uint32_t> ctrlWrites;

private:
    void SetUpWrite(uint32_t base, uint32_t a, uint32_t v, int w);
    void PosWrite(uint32_t v);
    void DataWrite(uint32_t v);
    uint32_t DataRead();
    void CloseBlock();

    ModFpga& fpga_;
    uint32_t lastPos_ = 0; // the word last written to 0x2238
};

} // namespace k7q::sim

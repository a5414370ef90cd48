// The GS equalisers and cable drivers on a GS board's GSPI chain, behind the board's PIC.
//
// Model:
// - Four chips in chain order EQ1, CD1, EQ2, CD2 (board type 40: CD1, CD2, EQ2, EQ1). Each
//   has a 5-bit unit number; at power-up and after a chip reset the chain is numbered 1-4.
// - Frames of 6 bytes: read flag, second flag, unit, 23-bit address, 16 data bits. The
//   reply echoes bytes 0-3 and carries the register (a write clocks out the old value);
//   where no chip holds the unit the data bytes read 0xFFFF.
// - Unit 0, no second flag, address 0: unit numbering. 0x4000 clears every unit; n then
//   goes to the first chip in chain order still at 0. The second flag with unit 0 writes
//   every chip; 0xAD00 to 0x7F resets them all to their defaults and unit 0.
// - Any other access reaches the first chip in chain order that holds the unit, unit 0
//   included: after the broadcast reset (or a clear) unit 0 is the first chip's.
// - Registers: 16-bit storage over the 23-bit space with defaults. The map follows the
//   board variant (variant >> 5 = 0: the 0x7300 block; otherwise low addresses): two
//   firmware words (0x81/0x82), three status words (0x86-0x88) and three set-up
//   registers (0x1E, 0x2A, 0x2B). Firmware and status are read-only; the status follows
//   the chip's input lock. Bit 0 of 0x02 (in the map) stops the chip's processor: its status reads 0
//   and its eye monitor refuses.
// - Eye monitor: 63 columns of 64 rows, column 31 first, in blocks of at most 1024 bytes
//   and a length 0. 0 inside the opening, rising to 255 at the edges; the opening is the
//   scenario's width with the set-up registers at their tuned values (those of the board's
//   set files, or those of the production set-up), 4 columns and rows narrower for each
//   one at any other value. An unlocked, stopped or absent chip answers the length 0xFFFF.
// - Faults (scenario): a chip that never answers nor takes a unit, a flipped echo or data
//   byte, an unlocked input, a stream that ends early or runs on past 32768 bytes, firmware
//   words other than the released ones.
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace k7q::sim {

class GsChain {
public:
    static constexpr int kChips = 4;
    static constexpr int kMaxBlock = 1024;
    static constexpr int kEyeBytes = 63 * 64;
    // Set-up registers (low map) and the values the board's set files tune them to.
    static constexpr int kSetupAddr[3] = {0x1E, 0x2A, 0x2B};
    static constexpr int kSetupDefault[3] = {0x0000, 0x0010, 0x0000};
    static constexpr int kSetupTuned[3] = {0x0003, 0x0018, 0x0101};
    // The values the production screen's reset and unit set-up write.
    static constexpr int kSetupProd[3] = {0x000B, 0x0207, 0x1780};
    static constexpr int kFwWords[2] = {0x020E, 0x0027};
    static constexpr int kOddFwWords[2] = {0x020D, 0x0011};
    static constexpr int kStopReg = 0x02;

    explicit GsChain(const GsChainScenario& sc, int boardType, int variant);

    // A chip reset: defaults, units 1-4 in chain order.
    void Reset();
    // The bytes clocked back for the bytes clocked out (6-byte frames).
    std::vector<uint8_t> Exchange(const std::vector<uint8_t>& tx);
    // The eye-monitor reply of the chip with the unit: length-prefixed blocks.
    std::vector<uint8_t> Eye(int unit) const;

    struct Chip {
        bool eq = true;    // equaliser (else cable driver)
        int unit = 0;
        std::map<int, uint16_t> regs;
    };
    // Chain order; tests look at units and registers.
    std::array<Chip, kChips> chips;
    int frames = 0;
    // Where the map puts a low-map register.
    int MapAddr(int low) const { return blockMap_ ? 0x7300 | low : low; }
    bool Locked(int pos) const { return !(sc_.unlockedMask >> pos & 1); }
    int Reg(int pos, int low) const;

private:
    void Defaults(Chip& c);
    int Frame(uint32_t cmd, int data);
    bool ReadOnly(int addr) const;
    int ChipAt(int unit) const;
    int StatusWord(int pos, int k) const;

    GsChainScenario sc_;
    bool blockMap_ = false;
};

} // namespace k7q::sim

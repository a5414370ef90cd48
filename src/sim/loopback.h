// The loop-back test logic of the module FPGAs' test images, and the cables between the
// modules' channels.
//
// Model:
// - Registers in each module's processor-side space (commands 0x1C/0x1D), behind the
//   lightweight bridge at 0xFF200000, 32 bits: 0x10080 the standard, 0x11FFC its record copy, 0x10500 + 8 x
//   LCH the generator pattern and 0x10600 + 4 x LCH the checker of LCH 1-20. Writes store (the words also
//   keep them as plain storage); the standard, record and generator registers read back
//   what was written.
// - Only a test image carries the logic: a module whose running image does not come from
//   a "Test_" sub-directory (the part of its name before the first "^") reads 0 there and
//   drops the writes. A reboot loads the image afresh, so every register starts at 0.
// - A checker read answers, for the time since its previous read, bits 6-0 the CRC errors
//   (at most 127), bit 7 a payload-ID error, bit 8 video present.
// - Video is present when a cable leads to the receiver from a transmitter whose module
//   also runs the logic with a generator pattern other than 0, both channels out of reset
//   (their bits clear in both reset masks 0x1040 and 0x1044 of the FPGA register space),
//   and, for a cable through the interface boards, each PGM end's board channel points
//   the right way: playing (out of the module) at the transmitter, recording (into it) at
//   the receiver, as the board's PIC holds its channel configuration. A slot whose board
//   is missing, silent or replaced by a loop plug carries nothing.
// - With video: a payload-ID error when the low four bits of the checker's standard
//   differ from the source module's standard register; CRC errors when the receiving
//   channel's eye (the transceiver model's ellipse) is narrower than kEyeOpen in either
//   axis, 16 per read for every step it lacks, at most 127.
// - The four PGM checkers are also the link counters' processor-side rows (lnkcnt.h): on
//   any image but a test image they keep that model's latch-on-write behaviour.
// - Default cabling (scenario): MIX1-4, Vlk1-7 and PGM1-2 of every module looped to
//   themselves on the module, except Vlk5/Vlk6 of slots 0-1, Vlk5/Vlk7 of slots 2-3 and
//   Vlk1/Vlk3/Vlk5/Vlk6 of slots 4-5; PGM3 and PGM4 through the boards, both ways between
//   slots 0-1, 2-3, 4-5 and 6-7. "all_self" loops every MIX, Vlk and PGM channel to
//   itself on the module instead (a unit with loop plugs). The scenario removes cables (a
//   removal names the two ends, and the way through the boards only when it matters to it;
//   one that matches no cable is refused), adds cables, and sets faults per checker (no
//   video, CRC errors per read, payload-ID error, for the first k reads only).
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <vector>

namespace k7q::sim {

class Unit;

class LoopBack {
public:
    static constexpr uint32_t kLwBase = 0xFF200000;
    static constexpr uint32_t kStdReg = 0x10080, kStdRecord = 0x11FFC;
    static constexpr uint32_t kGenBase = 0x10500, kChkBase = 0x10600;
    static constexpr uint32_t kResetA = 0x1040, kResetB = 0x1044;
    static constexpr int kChannels = 20;
    static constexpr double kEyeOpen = 8.0;

    struct Logic {
        uint32_t std = 0, record = 0;
        std::array<uint32_t, kChannels + 1> pattern{}, checkStd{};
        std::array<int, kChannels + 1> reads{}; // checker reads since the image loaded
        int stdWrites = 0, patternWrites = 0;   // writes of 0x10080 and of any generator
        int loadedAt = -1;                      // the module's reboot count when loaded
    };

    LoopBack(Unit& unit, const LoopbackScenario& sc);

    // The default cabling.
    static std::vector<LoopCableScenario> DefaultCabling();
    // The cabling the scenario gives: the default or the loop plugs, less its removals,
    // with its additions. A removal that matches no cable is refused (ScenarioError).
    static std::vector<LoopCableScenario> Cabling(const LoopbackScenario& sc);
    bool TestImage(int slot) const;
    // The checker value a read would give now, without counting the read.
    uint32_t Checker(int slot, int lch);

    std::vector<LoopCableScenario> cables;
    std::array<Logic, 8> logic{};

private:
    uint32_t Read(int slot, uint32_t addr);
    void Write(int slot, uint32_t addr, uint32_t value);
    Logic& Fresh(int slot);
    bool OutOfReset(int slot, int lch) const;
    bool Sends(int slot, int lch, bool board);
    bool Receives(int slot, int lch, bool board) const;
    // The board channel a PGM channel passes, or -1.
    static int BoardChannel(int lch);
    int EyeErrors(int slot, int lch);

    Unit& unit_;
    LoopbackScenario sc_;
};

} // namespace k7q::sim

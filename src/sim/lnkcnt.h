// A module FPGA's link-counter words besides the UDP cores.
//
// Model:
// - Each counter row counts CRC errors at its scenario rate (per second of unit time) from
//   its last clear, has an error flag that the scenario sets for good, and shows video
//   unless the scenario takes it away.
// - The video channel rows (0x2000 + 0x800 i) are the status words of the video inputs
//   (vidin.h), which take the video rows of this scenario too.
// - Processor-side rows 0-3 at 0xFF210650, 0xFF210648, 0xFF210644, 0xFF21064C and the FPGA
//   block rows 0-3 at 0x1278-0x1284 (block b, row i at 0x1278 + 8 b + 4 i): the read gives
//   the word latched last: bits 6-0 CRC errors (saturating at 127), bit 7 the error flag,
//   bit 8 video present. A write to a processor-side row latches and clears that row; a
//   write to 0x1288 latches and clears the four block rows. 0xFF211FFC and the byte
//   register 0x1005 are plain registers.
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <map>

namespace k7q::sim {

class Unit;
class ModFpga;

class LinkCounters {
public:
    static constexpr uint32_t kHpsRows[4] = {0xFF210650, 0xFF210648, 0xFF210644, 0xFF21064C};
    static constexpr uint32_t kBlockRows = 0x1278, kBlockLatch = 0x1288;

    struct Row {
        uint64_t sinceUs = 0; // last clear
        uint32_t latched = 0;
        int clears = 0;
    };

    LinkCounters(const Unit& unit, ModFpga& fpga, const ModuleScenario& sc);

    // The live count of a row since its last clear, capped at 127.
    int Crc(const Row& row, const LinkRowScenario& sc) const;

    std::array<Row, 4> hps{}, blocks{};

private:
    uint32_t Word(Row& row, const LinkRowScenario& sc);
    void Latch(Row& row, const LinkRowScenario& sc);

    const Unit& unit_;
    std::array<LinkRowScenario, 4> hpsSc_, blockSc_;
};

} // namespace k7q::sim

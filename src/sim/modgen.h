// A module FPGA's video generator, its DDR controllers and the indirect register window.
//
// Model:
// - Indirect window at 0x10C0: a 32-bit write to 0x10C0 chooses the index that a write to
//   0x10C4 stores into; a 32-bit write to 0x10C8 chooses the index that a read of 0x10C4
//   answers. Index 0 is the transceiver type (GXB_Type), 1 the transceiver information
//   word (GXB_Info1), 62 the SFP test-loop state; all three start from the scenario. The
//   first two are fixed by the FPGA image and ignore writes; the loop state takes what the
//   program writes (enabling the UDP cores starts the loop). Other indexes (seven bits:
//   the link tools keep their words at 60-63, 80 and 81) are plain storage (0 until
//   written).
// - 0x101A reads the scenario's board-option byte (bit 4: 12G receive rate).
// - DDR calibration status 0x1014 (32 bits) reads 0x80020202 once every DDR interface has
//   calibrated, 0 while not calibrated, 0x00010101 while a calibration runs. Writing 0
//   and then 0x80 to 0x1017 (the status register's top byte) requests a calibration; it
//   completes kCalUs later on the unit clock. Faults: not calibrated until the first
//   request; a calibration that never completes (status stays 0x00010101).
// - DDR error counters 0x1064 (DDRD) and 0x105C (DDRU), 32 bits: a write with bit 3 set
//   clears the count, bit 0 set runs it, 0 stops it (so 9 then 1 clears and starts). A
//   running counter adds the scenario's errors per second of the unit clock.
// - The generator and output registers (0x1002, 0x1003, 0x1006, 0x1020-0x1023,
//   0x1040/0x1044, 0x106C, 0x1800-0x187F) keep what was written, as plain storage; each
//   write is also logged (address, value, width) so tests can check the order.
// - Registers whose read is another thing than their write: the byte 0x1002 takes the test
//   pattern and standard (`pattern`) and reads the genlock status, which the image keeps
//   in plain storage; 0x100C takes the SFP switch (`sfpSwitch`) and reads the image's build
//   time (plain storage); a byte read of 0x1060 gives the output-rate mask of the scenario
//   (bit k: output k at 50 Hz), while its 32-bit reads and writes are the temperature
//   sensor's log (tempsensor.h).
#pragma once

#include "sim/scenario.h"

#include <cstdint>
#include <vector>

namespace k7q::sim {

class Unit;
class ModFpga;

class ModGen {
public:
    static constexpr uint32_t kWinIdxWr = 0x10C0, kWinValue = 0x10C4, kWinIdxRd = 0x10C8;
    static constexpr uint32_t kDdrStatus = 0x1014, kDdrCalReq = 0x1017;
    static constexpr uint32_t kDdrdCount = 0x1064, kDdruCount = 0x105C;
    static constexpr uint32_t kOptions = 0x101A;
    static constexpr uint32_t kPattern = 0x1002, kSfpSwitch = 0x100C;
    static constexpr uint32_t kCalibrated = 0x80020202, kCalibrating = 0x00010101;
    static constexpr uint64_t kCalUs = 2000;

    struct Write {
        uint32_t addr;
        uint32_t value;
        int width;
        bool operator==(const Write&) const = default;
    };
    struct Counter {
        bool running = false;
        uint64_t count = 0;
        uint64_t sinceUs = 0; // start of the running stretch not yet counted
    };

    // Attaches itself to the module's register space.
    ModGen(const Unit& unit, ModFpga& fpga, const GenScenario& sc);

    uint32_t DdrStatus();
    uint32_t CounterValue(Counter& c);

    // State tests reach directly.
    bool calibrated;
    bool calibrating = false;
    int calRequests = 0;
    Counter ddrd, ddru;
    std::vector<Write> writes; // logged writes of the recorded registers
    static constexpr uint32_t kWinMask = 127;
    std::vector<uint32_t> window = std::vector<uint32_t>(kWinMask + 1, 0);
    int pattern = 0;        // last written to the byte 0x1002
    uint32_t sfpSwitch = 0; // last written to 0x100C

private:
    void CounterWrite(Counter& c, uint32_t value);
    void Advance(Counter& c);

    const Unit& unit_;
    ModFpga& fpga_;
    GenScenario sc_;
    bool calArmed_ = false;
    uint64_t calDoneUs_ = 0;
};

} // namespace k7q::sim

// A module FPGA's on-die temperature sensor, its power-up log and its history memory.
//
// Model:
// - The die warms after its FPGA starts (the unit's power-up, its release by the module's
//   PIC, or a reboot of its processor system: ModFpga::StartUs) from the ambient
//   temperature towards the module's working temperature: T(t) = Tw - (Tw - Ta)
//   exp(-t / 30 s), t counted from that start. Each module's curve is its own.
// - The sensor reads its offset (whole degrees) above the die: the scenario's, else the
//   slot's own (0, +2, -1, +3, -2, +1, +4, -3 for slots 0-7), so calibrated and regular
//   readings differ per module. A reading is the 10-bit code round((T + offset + 265) x
//   1024 / 693).
// - 0x1068 reads the current code in bits 9-0 (writes are kept but never read back).
// - 0x1060: writing 0 or 1 selects a log entry; a read gives bits 31-28 valid (1 once the
//   log holds its first code), bits 15-12 the selected index echoed, bits 9-0 code A and
//   bits 25-16 code B. Entry 0 holds the codes taken 0 and 3 s after the start, entry 1
//   those taken 8 and 16 s after; a code not yet taken reads 0.
// - 0x1058 is shared with the receive recalibration mask: a write is stored as any
//   register (the transceivers read the mask from there); a read gives history[value AND
//   0x7FF], one code every 10 s after the start; a sample not yet taken reads 0.
// - With the scenario's readings_move, the current code (not the log nor the history) moves
//   by a code or two from one read to the next (wander.h).
// - Faults: the current code reads 0; the log stays empty (valid 0); the echo (with the
//   entry's codes) follows a newly selected index only after n reads of 0x1060; the echo
//   is always the other index; one log code is never taken (reads 0); a broken sensor
//   whose every code (current, log, history) reads all ones.
#pragma once

#include "sim/scenario.h"

#include <cstdint>

namespace k7q::sim {

class Unit;
class ModFpga;

class TempSensor {
public:
    static constexpr uint32_t kHistReg = 0x1058;
    static constexpr uint32_t kLogReg = 0x1060;
    static constexpr uint32_t kTempReg = 0x1068;
    static constexpr double kTauS = 30.0;
    static constexpr double kHistStepS = 10.0;
    static constexpr int kAllOnes = 0x3FF;

    // Attaches itself to the module's register space.
    TempSensor(const Unit& unit, ModFpga& fpga, const TempScenario& sc);

    // Degrees C of the die at t seconds after its FPGA started.
    static double TempAt(const TempScenario& sc, double seconds);
    // The code a sensor with this offset reads then (the broken-sensor fault aside).
    static int CodeAt(const TempScenario& sc, double seconds, int offset = 0);
    // The offset of the sensor of a slot under a scenario.
    static int OffsetOf(const TempScenario& sc, int slot);
    // This module's sensor at t seconds after its FPGA started.
    int Code(double seconds) const;
    // Seconds since the module's FPGA started (0 before).
    double Seconds() const;
    // Log entry 0 or 1, as a read of 0x1060 shows it with that index.
    uint32_t LogWord(int index) const;

    // 0x1060 as 32 bits: the log word, and a write selecting an entry. (A byte read of
    // 0x1060 is the generator's output-rate mask, modgen.h, which passes the rest here.)
    uint32_t ReadLog();
    void SelectLog(uint32_t value);

    int selected = 0; // index last written to 0x1060
    int shown = 0;    // index the register shows (lags behind selected)
    int logReads = 0; // reads of 0x1060 since the index changed

private:

    const Unit& unit_;
    ModFpga& fpga_;
    TempScenario sc_;
    int offset_;
    int reads_ = 0; // reads of the current code, by which it moves (scenario readings_move)
};

} // namespace k7q::sim

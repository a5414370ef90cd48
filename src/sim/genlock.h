// The genlock board at 0x300-0x303.
//
// Model: 0x300 is the data port and 0x301 the index port of 256 byte registers; 0x303
// reads the board identity. Right after power-up and after each unit reset the identity
// reads 0xFF for the scenario's busy time, counted from the release of the reset; while the
// reset is held it reads 0xFF too. A board that "never comes back" always reads 0xFF there. A board that is not fitted reads 0xFF
// everywhere.
//
// Registers read back what was written (9 bit 5 among them: the rate of the modules' IP
// links, set 1 for 12G5), except:
// - 0 and 1 read the vertical counter: index 1 bit 7 the field, bits 6-0 the line bits
//   8-2; index 0 bits 1-0 the line's low bits. The counter runs on the unit clock
//   (135 MHz ticks) with the line period of the output standard in index 8 (the 3 Gb/s
//   level-B codes count like their level-A or HD partners) and one field per 2,252,250 or
//   2,700,000 ticks; it holds at 511 for the lines of a field beyond that (the counter has
//   nine bits). The field bit toggles every field. A "counter_stuck" scenario freezes it.
//   Reading index 1 takes a snapshot of the whole count; index 0 then reads the low bits
//   of that snapshot, so the two halves always come from one line.
// - 2 reads the reference state: 0x30 when a reference is present and locked (bit 4
//   present, bit 5 set so that the status header's lock test, index 2 >> 5 = 1, passes),
//   0x10 present but not locked, 0 with no reference.
// - 3 reads 0x07 when the output is locked (bit 0, and above 5 for the header), else 0.
// - 6 reads the PTP info byte of the scenario; writes there (the PTP mode) are kept like
//   those of the PTP test registers 10-15, and neither changes what 2, 3, 8 and 9 read.
// - 18 reads the status byte: En-VLK and En-GLK always set; VLOCK and HLOCK when locked;
//   bit 3 and the input's 3-bit standard code when a reference is present.
// - 20 reads the interrupt flags; writing 1s clears them. The line interrupt flag (bit 0)
//   is raised at the start of every field.
#pragma once

#include "sim/scenario.h"
#include "sim/unit.h"

#include <array>
#include <cstdint>

namespace k7q::sim {

class Genlock : public Device {
public:
    static constexpr int kBase = 0x300;

    Genlock(Unit& unit, const GenlockScenario& sc);
    int Read(int port) override;
    void Write(int port, int value) override;
    void UnitReset() override;

    int ReadReg(int index);
    // The line (0-511) and field bit the counter shows now.
    void Counter(int& line, int& field);
    // Fields output since power-up (the module video logic counts them too).
    uint64_t FieldNo() const;

    std::array<uint8_t, 256> regs{}; // what was written (and the read-back registers)
    int index = 0;
    int intFlags = 0;
    int writes = 0; // register writes since power-up

private:
    Unit& unit_;
    GenlockScenario sc_;
    uint64_t busyUntilUs_ = 0;
    uint64_t lastFieldSeen_ = 0;
    int latchedLine_ = 0; // the count snapshot taken by the last read of index 1
};

} // namespace k7q::sim

// Unit-level control ports: the unit reset, the board flag and the main power.
//
// Model: the reset port and the power port store what is written and read it back.
// Every write to the reset port pulses the unit reset for the devices that care (the
// genlock board restarts); a non-zero value holds the reset until 0 is written. The board
// flag is a fixed value from the scenario.
// Main power: 0 switches the whole unit off (boards, genlock, modules and PICs read 0xFF and
// lose their volatile state; flash is kept), any other value switches it on again, which
// is a power-up as at the scenario's start. These three ports stay on the PC's side.
#pragma once

#include "sim/unit.h"

namespace k7q::sim {

class UnitControl : public Device {
public:
    static constexpr int kResetPort = 0x2A4;
    static constexpr int kFlagPort = 0x2A5;
    static constexpr int kPowerPort = 0x3FC;

    explicit UnitControl(Unit& unit) : unit_(unit) {}
    int Read(int port) override;
    void Write(int port, int value) override;

    int resetValue = 0xFF;
    int powerValue = 3;
    bool resetHeld = false;
    int resetWrites = 0;

private:
    Unit& unit_;
};

} // namespace k7q::sim

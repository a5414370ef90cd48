// The genlock board at 0x300-0x303.
//
// Model: 0x300 is the data port and 0x301 the index port of 256 byte-wide indexed
// registers that read back what was written (their power-up values come from the
// scenario); 0x303 reads the board identity. Right after power-up and after each unit
// reset the identity reads 0xFF for the scenario's busy time. A board that is not
// fitted reads 0xFF everywhere.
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

    std::array<uint8_t, 256> regs{};
    int index = 0;

private:
    Unit& unit_;
    GenlockScenario sc_;
    uint64_t busyUntilUs_ = 0;
};

} // namespace k7q::sim

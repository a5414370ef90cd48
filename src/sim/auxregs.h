// The auxiliary index/data pair at 0x350/0x351.
//
// Model: 256 byte registers that store what is written and read it back, except the two
// sister boards' generic UARTs at indexes 0x20-0x26 and 0x28-0x2E (sim/genuart.h).
#pragma once

#include "sim/genuart.h"
#include "sim/unit.h"

#include <array>
#include <cstdint>

namespace k7q::sim {

class AuxRegs : public Device {
public:
    static constexpr int kDataPort = 0x350;
    static constexpr int kIndexPort = 0x351;

    static constexpr int kJ2fBase = 0x20;
    static constexpr int kN8lBase = 0x28;

    AuxRegs(const Unit& unit, const GenUartScenario& j2f, const GenUartScenario& n8l) : j2f(unit, j2f), n8l(unit, n8l) {}

    int Read(int port) override {
        if (port == kIndexPort) return index;
        if (GenUart* u = Uart()) return u->Read(index & 7);
        return regs[index];
    }
    void Write(int port, int value) override {
        if (port == kIndexPort)
            index = value & 0xFF;
        else if (GenUart* u = Uart())
            u->Write(index & 7, value & 0xFF);
        else
            regs[index] = static_cast<uint8_t>(value);
    }

    GenUart j2f;
    GenUart n8l;

    std::array<uint8_t, 256> regs{};
    int index = 0;

private:
    GenUart* Uart() {
        if (index >= kJ2fBase && index <= kJ2fBase + 6) return &j2f;
        if (index >= kN8lBase && index <= kN8lBase + 6) return &n8l;
        return nullptr;
    }
};

} // namespace k7q::sim

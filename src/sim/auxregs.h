// The auxiliary index/data pair at 0x350/0x351.
//
// Model: 256 byte registers that store what is written and read it back; nothing on the
// unit depends on them in this model.
#pragma once

#include "sim/unit.h"

#include <array>
#include <cstdint>

namespace k7q::sim {

class AuxRegs : public Device {
public:
    static constexpr int kDataPort = 0x350;
    static constexpr int kIndexPort = 0x351;

    int Read(int port) override { return port == kDataPort ? regs[index] : index; }
    void Write(int port, int value) override {
        if (port == kIndexPort)
            index = value & 0xFF;
        else
            regs[index] = static_cast<uint8_t>(value);
    }

    std::array<uint8_t, 256> regs{};
    int index = 0;
};

} // namespace k7q::sim

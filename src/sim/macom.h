// The four MACOM devices (two equalisers, two cable drivers) on the SPI daisy chain of a
// MACOM interface board (type 6), clocked by the board's PIC.
//
// Model:
// - Each device has 128 8-bit registers (reset 0, except register 0x00 = 0x10 + device).
// - A chain exchange clocks 8 bytes through the chain: four slots of an address byte and a
//   data byte, device 4's slot first, device 1's last. It takes effect only while the chip
//   select (PIC port A bit 5) is driven low; otherwise the chain is idle and the line
//   floats high: every byte reads 0xFF.
// - Per slot: address bit 7 asks for a read of register (address AND 0x7F), whose value
//   leaves in that device's data byte of the next exchange; otherwise the data byte is
//   written to the register. Address bytes come back as 0xFF, so do data bytes no read
//   asked for.
// - Fault (scenario): a device stuck at 0xFF (answers 0xFF, takes no write).
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <vector>

namespace k7q::sim {

class MacomChain {
public:
    static constexpr int kDevices = 4;
    static constexpr int kRegs = 128;

    explicit MacomChain(const MacomChainScenario& sc);

    // selected: the chip select is driven low. Returns the bytes clocked back.
    std::vector<uint8_t> Exchange(const std::vector<uint8_t>& tx, bool selected);

    // Device 1-4.
    uint8_t Reg(int device, int reg) const { return regs_[device - 1][reg & 0x7F]; }
    void SetReg(int device, int reg, uint8_t v) { regs_[device - 1][reg & 0x7F] = v; }
    int exchanges = 0;

private:
    MacomChainScenario sc_;
    std::array<std::array<uint8_t, kRegs>, kDevices> regs_{};
    std::array<int, kDevices> pending_{-1, -1, -1, -1}; // value asked for by the last exchange
};

} // namespace k7q::sim

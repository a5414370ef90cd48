// A device on an I2C bus, as the bus master (a module FPGA or an interface-board PIC)
// sees it.
#pragma once

#include <cstdint>
#include <span>

namespace k7q::sim {

class I2cDevice {
public:
    virtual ~I2cDevice() = default;
    // Writes wr, then reads rd.size() bytes; returns the transfer status (0 = acknowledged).
    virtual int Transfer(std::span<const uint8_t> wr, std::span<uint8_t> rd) = 0;
};

} // namespace k7q::sim

// A register device on an I2C bus: a retimer, an SFP module's diagnostics page, any chip
// that keeps up to 256 byte registers behind one register pointer.
//
// Model:
// - The first byte written sets the register pointer; the bytes after it are written from
//   there, the pointer moving on after each one. Reads go on from the pointer. The pointer
//   wraps at the number of registers.
// - Read-only registers acknowledge a written byte and keep their value.
// - Every transfer is acknowledged; a device that is not fitted is simply not on the bus.
#pragma once

#include "sim/i2cdevice.h"
#include "sim/scenario.h"

#include <cstdint>
#include <vector>

namespace k7q::sim {

class I2cReg : public I2cDevice {
public:
    explicit I2cReg(const I2cDevScenario& sc);

    int Transfer(std::span<const uint8_t> wr, std::span<uint8_t> rd) override;

    std::vector<uint8_t> regs;
    std::vector<bool> readOnly;
    int pointer = 0;
    int writes = 0, reads = 0; // bytes stored, bytes read
};

} // namespace k7q::sim

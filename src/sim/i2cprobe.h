// A device that only answers its address on a module I2C bus: every transfer is
// acknowledged, reads give 0xFF. It stands for the scenario's devices that no other model
// serves, so that a bus scan finds them.
#pragma once

#include "sim/modfpga.h"

#include <algorithm>

namespace k7q::sim {

class I2cProbe : public I2cDevice {
public:
    int Transfer(std::span<const uint8_t>, std::span<uint8_t> rd) override {
        std::fill(rd.begin(), rd.end(), uint8_t{0xFF});
        ++transfers;
        return 0;
    }
    int transfers = 0;
};

} // namespace k7q::sim

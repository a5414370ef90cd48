// The SPI devices of a module (its configuration flash and EEPROM), reached beside the
// ports. One call is one chip-select cycle: the bytes out, then the bytes in.
//
// Only a unit that carries an SPI path offers one: the simulated unit does. Real ports
// have none, so nothing the program makes up ever reaches a real module this way.
#pragma once

#include <cstdint>
#include <span>

namespace k7q {

class SpiBus {
public:
    virtual ~SpiBus() = default;
    // module: slot 0-7; cs: the device on that module (0 flash, 1 EEPROM).
    virtual void SpiXfer(int module, int cs, std::span<const uint8_t> out, std::span<uint8_t> in) = 0;
};

// The current unit's SPI path, or nullptr when it has none.
SpiBus* CurrentSpi();

} // namespace k7q

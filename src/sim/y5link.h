// The serial link between a module and the controller board, seen from both ends.
//
// Model:
// - Controller end: indexes 16 + 4k to 19 + 4k of the slot's base board (k the slot's
//   position 0-3 on it). Reads: single-error, double-error and fatal-error counts, then
//   the link status (1 while the module runs, else 0). Writes: the generator's error
//   rate, then its error pattern low and high byte; index 19 + 4k reads back nothing
//   written.
// - Module end: register 0x1100. Reads bits 7-0 single, 15-8 double, 23-16 fatal counts;
//   a write sets the generator: error pattern in bits 31-16, rate in bits 7-0.
// - A generator at one end injects errors that the other end counts: its rate in errors
//   per 100 ms of unit time, single errors when the pattern has at most one bit set,
//   double with two bits, fatal with more. Errors flow only while the module runs.
//   Counters are 8 bits and stop at 255; nothing clears them. A noisy link (scenario)
//   adds its rate of single errors at both ends with no generator running.
#pragma once

#include "sim/modfpga.h"
#include "sim/unit.h"

#include <array>
#include <cstdint>

namespace k7q::sim {

class Y5Link {
public:
    static constexpr uint32_t kModReg = 0x1100;

    struct End {
        int rate = 0;
        int pattern = 0;
        std::array<double, 3> errors{}; // single, double, fatal
        int Count(int kind) const { return errors[kind] >= 255 ? 255 : static_cast<int>(errors[kind]); }
    };

    Y5Link(Unit& unit, ModFpga& module, int noise);

    // The controller end's registers, by index offset 0-3 (16 + 4k + offset).
    int ReadY5(int offset);
    void WriteY5(int offset, int value);

    End y5, mod;

private:
    void Update();

    Unit& unit_;
    ModFpga& mod_;
    int noise_;
    uint64_t lastUs_ = 0;
};

} // namespace k7q::sim

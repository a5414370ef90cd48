// A generic UART in an FPGA of a sister board, behind the auxiliary pair 0x350/0x351,
// with the board's power micro-controller on its line.
//
// Registers relative to the UART's base b (0x20 on one board, 0x28 on the other):
// - b+0, b+1 (write): the baud divisor, low and high byte; the rate is 125 MHz / divisor,
//   10 bits a character.
// - b+2: read the transmit status (bit 1 busy), write one byte to transmit.
// - b+3 (write): 1 enables the UART; while disabled nothing is sent or received.
// - b+4 (read): the oldest received byte (0 when the FIFO of 127 is empty).
// - b+5 (read): bytes waiting in bits 0-6, bit 7 when the error register is not 0.
// - b+6: read the error register (bit 0 framing, bit 1 overflow), write 0xC1 to empty both
//   FIFOs and clear the errors.
// The PIC talks at 9600 baud. When the UART's rate is more than 2 % off, what the PC sends
// reaches the PIC as noise (it acts on nothing) and every reply character raises the
// framing error; a "framing" fault does the latter at any rate. Silent PIC and stuck
// transmitter act as on the base-board link.
#pragma once

#include "sim/powerpic.h"
#include "sim/scenario.h"

#include <memory>

namespace k7q::sim {

class GenUart {
public:
    static constexpr int kClockHz = 125000000;
    static constexpr int kPicBaud = 9600;

    GenUart(const Unit& unit, const GenUartScenario& sc);

    int Read(int reg);
    void Write(int reg, int value);

    // State tests reach directly.
    int divisor = 0;
    int enabled = 0;
    int resets = 0; // 0xC1 writes
    PowerPic& pic() { return *pic_; }

private:
    bool RateOk() const;
    void Collect();

    GenUartScenario sc_;
    std::unique_ptr<PowerPic> pic_;
    int framing_ = 0;
    int seen_ = 0; // received bytes already checked for framing
};

} // namespace k7q::sim

/*
 * Puts a divisor-driven UART in front of the PIC link and decides whether bytes get through
 * intact. Each register access first runs Collect(), which judges newly arrived bytes at the
 * divisor in force before the access changes anything. For this seen_ must follow the number of
 * waiting bytes, so taking a byte and emptying the FIFOs both adjust it.
 */
#include "sim/genuart.h"

#include <cstdlib>

namespace k7q::sim {

GenUart::GenUart(const Unit& unit, const GenUartScenario& sc)
    : divisor(sc.divisor), enabled(sc.enabled ? 1 : 0), sc_(sc),
      pic_(std::make_unique<PowerPic>(unit, sc.pic, 10 * 1000000 / kPicBaud)) {}

bool GenUart::RateOk() const {
    if (divisor <= 0) return false;
    const double baud = static_cast<double>(kClockHz) / divisor;
    // Divisor 13021 gives about 9599.8 baud; 12766 to 13286 are accepted.
    return std::abs(baud - kPicBaud) <= kPicBaud * 0.02;
}

// Marks a framing error for every byte that came in since the last look when the
// line does not match.
void GenUart::Collect() {
    const int waiting = pic_->ReadReg(1) & 0x7F;
    if (waiting > seen_ && (sc_.framing || !RateOk())) framing_ = 1;
    seen_ = waiting;
}

int GenUart::Read(int reg) {
    Collect();
    switch (reg) {
    case 2:
        return pic_->ReadReg(0) & 2;
    case 4: {
        if (!enabled) return 0;
        const int b = pic_->ReadReg(3);
        // With three bytes waiting and one taken, seen_ falls to 2, so the next arrival makes 3 >
        // 2 and is judged.
        if (seen_ > 0) --seen_;
        return b;
    }
    case 5: {
        const int s = pic_->ReadReg(1);
        const int err = framing_ | ((s & 0x80) ? 2 : 0);
        // A disabled UART reports no waiting bytes but still shows errors in bit 7.
        return (enabled ? (s & 0x7F) : 0) | (err ? 0x80 : 0);
    }
    case 6:
        return framing_ | ((pic_->ReadReg(1) & 0x80) ? 2 : 0);
    default:
        return 0;
    }
}

void GenUart::Write(int reg, int value) {
    Collect();
    switch (reg) {
    case 0:
        divisor = (divisor & 0xFF00) | (value & 0xFF);
        break;
    case 1:
        divisor = (divisor & 0x00FF) | ((value & 0xFF) << 8);
        break;
    case 2:
        // Noise on the line: the PIC sees a byte it never acts on.
        if (enabled) pic_->WriteReg(0, RateOk() ? value : 0xFF);
        break;
    case 3:
        enabled = value & 1;
        break;
    case 6:
        if (value == 0xC1) {
            ++resets;
            pic_->WriteReg(1, 0x81);
            pic_->WriteReg(2, 3);
            framing_ = 0;
            seen_ = 0;
        }
        break;
    default:
        break;
    }
}

} // namespace k7q::sim

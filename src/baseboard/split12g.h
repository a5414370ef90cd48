// The split-12G FIFO screen and the servo that holds the FIFO level at its middle by
// steering the genlock VCXO DAC.
#pragma once

namespace k7q {

void T9b_Split12GMenu();

// The servo: each pass the error (level - 512, clamped to +-10) is added to the integral;
// the output is integral / 100 + error / 10 in single precision and the DAC
// floor(output) + 2048.
struct FifoServo {
    int integral = 0;
    int error = 0;
    float output = 0;
    void Step(int level);
    void Compute();
    int Dac() const;
    // The integral that makes the next output give this DAC: (DAC - 2048) x 100.
    void Restart(int dac);
};

} // namespace k7q

#include "sim/i2creg.h"

namespace k7q::sim {

I2cReg::I2cReg(const I2cDevScenario& sc) : regs(static_cast<size_t>(sc.size)), readOnly(regs.size()) {
    // A register nobody set reads its own number plus the device address, so that a dump
    // shows which device and which register answered.
    for (size_t r = 0; r < regs.size(); ++r)
        regs[r] = static_cast<uint8_t>(r < sc.content.size() ? sc.content[r] : (sc.addr + static_cast<int>(r)) & 0xFF);
    for (int r : sc.readOnly)
        if (r >= 0 && r < static_cast<int>(regs.size())) readOnly[r] = true;
}

int I2cReg::Transfer(std::span<const uint8_t> wr, std::span<uint8_t> rd) {
    const int n = static_cast<int>(regs.size());
    if (!wr.empty()) {
        pointer = wr[0] % n;
        for (size_t i = 1; i < wr.size(); ++i) {
            if (!readOnly[pointer]) {
                regs[pointer] = wr[i];
                ++writes;
            }
            pointer = (pointer + 1) % n;
        }
    }
    for (auto& b : rd) {
        b = regs[pointer];
        pointer = (pointer + 1) % n;
        ++reads;
    }
    return 0;
}

} // namespace k7q::sim

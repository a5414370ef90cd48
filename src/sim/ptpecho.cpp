/*
 * Answers a module's sixteen read-back registers through handlers hung on its register space: a
 * write freezes the echo worked out at that moment, and reads hand out the frozen value.
 */
#include "sim/ptpecho.h"

#include "sim/modfpga.h"

namespace k7q::sim {

namespace {
constexpr uint32_t kFixed[4] = {0x80, 0xF4, 0xAA, 0x55};
} // namespace

PtpEcho::PtpEcho(ModFpga& fpga, const PtpScenario& sc) : fpga_(fpga), sc_(sc) {
    fpga_.regs.AddHandler(
        kFirst, kLast,
        [this](uint32_t a, int) -> uint32_t {
            if ((a & 3) != 0) return 0;
            const int i = static_cast<int>((a - kFirst) >> 2);
            // The latched value itself stays: with clearAfterRead the second read gives 0 until a
            // new latch resets the flag.
            const uint32_t v = sc_.clearAfterRead && readSinceLatch[i] ? 0 : latched[i];
            readSinceLatch[i] = true;
            return v;
        },
        [this](uint32_t a, uint32_t v, int width) {
            if ((a & 3) != 0 || width != 1 || v != 0) return;
            const int i = static_cast<int>((a - kFirst) >> 2);
            latched[i] = EchoOf(i);
            readSinceLatch[i] = false;
            ++latches;
        });
}

// For i = 6 the low byte is bits 16-23 of the word at 0x7FC4.
uint32_t PtpEcho::EchoOf(int i) const {
    uint32_t low = 0;
    if (i == 0)
        low = kFixed[0] | static_cast<uint32_t>(fpga_.slot) << 4;
    else if (i < 4)
        low = kFixed[i];
    else
        low = fpga_.regs.Peek(kTestWords + 4 * static_cast<uint32_t>(i / 4)) >> (8 * (i % 4)) & 0xFF;
    uint32_t v = (sc_.linkDown ? 0 : 0x100) | (low & 0xFF);
    if (sc_.flipReg == i) v ^= 1u << sc_.flipBit;
    return v;
}

} // namespace k7q::sim

/*
 * Registers bus handlers that turn a write of the command word into a placed address and, for
 * commands 1 and 2, a stored byte, which the two read registers then return from that same
 * address.
 */
#include "sim/hpslw.h"

namespace k7q::sim {

HpsLw::HpsLw(ModFpga& module, ModFpga::Mailbox& mailbox) : mod_(module), mb_(mailbox) {
    mod_.regs.AddHandler(kCmdReg, kCmdReg + 3, nullptr, [this](uint32_t a, uint32_t v, int w) {
        mod_.regs.Poke(a, v, w);
        // The command acts when its top byte arrives.
        if (a + static_cast<uint32_t>(w) <= kCmdReg + 3) return;
        const uint32_t word = mod_.regs.Peek(kCmdReg, 4);
        // Word 0x01A53412 gives 0x3412, masked to 0x1412, and command 1 stores 0xA5 there.
        address = static_cast<int>((word & 0xFF) | (word >> 8 & 0xFF) << 8) & 0x1FFF;
        const auto data = static_cast<uint8_t>(word >> 16);
        const uint32_t cmd = word >> 24;
        if (cmd == 1) {
            mb_[address] = data;
            ++stores;
        } else if (cmd == 2) {
            dpr8k[address] = data;
            ++stores;
        }
    });
    mod_.regs.AddHandler(
        kRdPc, kRdPc, [this](uint32_t, int) -> uint32_t { return mb_[address]; }, nullptr);
    mod_.regs.AddHandler(
        kRd8K, kRd8K, [this](uint32_t, int) -> uint32_t { return dpr8k[address]; }, nullptr);
}

} // namespace k7q::sim

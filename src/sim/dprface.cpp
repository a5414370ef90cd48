/*
 * Maps a window of module registers onto the slot's mailbox bytes through handlers installed at
 * construction; each access is split into bytes, the lowest address in the lowest byte.
 */
#include "sim/dprface.h"

namespace k7q::sim {

DprFace::DprFace(ModFpga& module, ModFpga::Mailbox& mailbox, int badReadOffset)
    : mod_(module), mb_(mailbox), badRead_(badReadOffset) {
    mod_.regs.AddHandler(
        kBase, kBase + kSize - 1, [this](uint32_t a, int w) { return Read(a, w); },
        [this](uint32_t a, uint32_t v, int w) { Write(a, v, w); });
}

uint32_t DprFace::Read(uint32_t addr, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        const uint32_t a = addr + static_cast<uint32_t>(i);
        uint32_t b = 0;
        // The unsigned difference wraps for addresses below kBase, so one compare covers both
        // ends. A 4-byte read at 0x5FFE takes two bytes from the mailbox and two from plain
        // memory.
        if (a - kBase < kSize) {
            const int o = static_cast<int>(a - kBase);
            b = mb_[o];
            if (o == badRead_ && badReadsServed == 0) {
                b ^= 1;
                ++badReadsServed;
            }
        } else {
            b = mod_.regs.Peek(a, 1);
        }
        v = v << 8 | b;
    }
    return v;
}

void DprFace::Write(uint32_t addr, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        const uint32_t a = addr + static_cast<uint32_t>(i);
        const auto b = static_cast<uint8_t>(value >> (8 * i));
        if (a - kBase < kSize)
            mb_[a - kBase] = b;
        else
            mod_.regs.Poke(a, b, 1);
    }
}

} // namespace k7q::sim

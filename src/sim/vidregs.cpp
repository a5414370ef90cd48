/*
 * Serves a module's video-path registers through handlers that the constructor installs on its
 * register space. Nothing ticks in the background: the field count and the FIFO level are worked
 * out from the genlock and the unit clock when a register is accessed. The handlers capture this,
 * so the object must stay at its address while the register space can call them.
 */
#include "sim/vidregs.h"

#include "sim/genlock.h"
#include "sim/vidin.h"

#include <algorithm>

namespace k7q::sim {

namespace {
constexpr double kUsPerLevelPerDacUnit = 32.0;
constexpr uint32_t kStrobeBit = 0x4000;

// Cuts the accessed bytes out of a word: 0x12345678 at offset 1 with width 2 gives 0x3456. Width 4
// skips the mask because shifting a 32-bit 1 by 32 is undefined.
uint32_t Part(uint32_t word, uint32_t first, uint32_t a, int w) {
    const uint32_t v = word >> (8 * (a - first));
    return w >= 4 ? v : v & ((1u << (8 * w)) - 1);
}
} // namespace

VidRegs::VidRegs(Unit& unit, ModFpga& module, const ModuleScenario& sc)
    : unit_(unit), mod_(module), skipAfter_(sc.fieldSkipAfter), equilibrium_(sc.fifoEquilibrium) {
    RegSpace& r = mod_.regs;
    r.AddHandler(
        kFieldCnt, kFieldCnt + 3, [this](uint32_t a, int w) { return Part(FieldCount(), kFieldCnt, a, w); },
        [this](uint32_t a, uint32_t v, int w) {
            mod_.regs.Poke(a, v, w);
            // Reading the whole word back after the store lets a partial write keep the other
            // bytes in the base.
            fieldBase_ = mod_.regs.Peek(kFieldCnt, 4);
            fieldAtWrite_ = unit_.genlock().FieldNo();
        });
    // Reads of the data register are the first video input's received time code.
    r.AddHandler(kTcData, kTcData + 3, [this](uint32_t, int) { return unit_.vidIn(mod_.slot).TcRead(0); },
                 [this](uint32_t a, uint32_t v, int w) {
        mod_.regs.Poke(a, v, w);
        tcCodes[tcHeader_].push_back(static_cast<int>(v));
    });
    r.AddHandler(kTcCtrl, kTcCtrl + 3, nullptr, [this](uint32_t a, uint32_t v, int w) {
        mod_.regs.Poke(a, v, w);
        tcHeader_ = v;
        tcCodes[tcHeader_].clear();
    });
    r.AddHandler(
        kFifo, kFifo + 3,
        [this](uint32_t a, int w) {
            Drift();
            const auto level = static_cast<uint32_t>(std::clamp(static_cast<int>(fifoLevel), 0, 1023));
            return Part(level << 16 | static_cast<uint32_t>(fifoLow), kFifo, a, w);
        },
        [this](uint32_t a, uint32_t v, int w) {
            Drift();
            mod_.regs.Poke(a, v, w);
            const uint32_t word = mod_.regs.Peek(kFifo, 4);
            if (fifoWrites.size() >= 16) fifoWrites.erase(fifoWrites.begin());
            fifoWrites.push_back(word);
            // The phase select only moves with a strobe.
            const int phase = word & kStrobeBit ? static_cast<int>(word & 0x0300) : fifoLow & 0x0300;
            // With 0x0100 held, writing 0x0200 leaves 0x0100, while 0x4200 has the strobe and
            // gives 0x4200.
            fifoLow = static_cast<int>(word & 0xFCFF) | phase;
            if (word & kStrobeBit) ++strobes;
        });
    r.AddHandler(
        kDebug, kDebug + 3,
        [this](uint32_t a, int w) {
            const uint32_t v = debugValue;
            // The multiplier less one is even and the increment odd, so the next value always
            // differs from this one.
            debugValue = debugValue * 1664525u + 1013904223u;
            return Part(v, kDebug, a, w);
        },
        nullptr);
    for (int c = 0; c < 4; ++c) {
        const uint32_t latch = kDelayLatch + static_cast<uint32_t>(c) * kChStep;
        r.AddHandler(latch, latch, nullptr, [this, c, latch](uint32_t a, uint32_t v, int w) {
            mod_.regs.Poke(a, v, w);
            if ((v & 0xFF) == 0)
                mod_.regs.Poke(kDelay + static_cast<uint32_t>(c) * kChStep, DelayOf(mod_.slot, c), 4);
        });
    }
}

uint32_t VidRegs::FieldCount() {
    const uint64_t fields = unit_.genlock().FieldNo() - fieldAtWrite_;
    uint32_t n = fieldBase_ + static_cast<uint32_t>(fields);
    // With base 100 and a skip after 10, fields 10 and 11 both read 110; a negative setting turns
    // the fault off.
    if (skipAfter_ >= 0 && fields > static_cast<uint64_t>(skipAfter_)) --n;
    return n;
}

void VidRegs::Drift() {
    const uint64_t now = unit_.NowUs();
    const double dt = static_cast<double>(now - lastUs_);
    lastUs_ = now;
    // Ten DAC units above equilibrium for 320 ms take off 10 x 320000 / 32 / 1000 = 100 levels.
    const int dac = unit_.genlock().regs[17] << 8 | unit_.genlock().regs[16];
    fifoLevel =
        std::clamp(fifoLevel + (equilibrium_ - dac) * dt / kUsPerLevelPerDacUnit / 1000.0, 0.0, 1023.0);
}

} // namespace k7q::sim

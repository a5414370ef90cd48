#include "sim/vidin.h"

#include "sim/genlock.h"
#include "sim/modfpga.h"
#include "sim/unit.h"

#include <algorithm>

namespace k7q::sim {

VidIn::VidIn(Unit& unit, ModFpga& fpga, const ModuleScenario& sc, std::function<uint64_t()> bootStamp)
    : unit_(unit), sc_(sc.vidIn), rowSc_(sc.videoRows), bootStamp_(std::move(bootStamp)), boot_(bootStamp_()) {
    RegSpace& regs = fpga.regs;
    // The standard register is the generator's (it records the writes); this only hears them.
    regs.Watch(kOutStd, kOutStd + 3, [this](uint32_t, uint32_t, int) {
        CheckBoot();
        ++stdWrites;
    });
    for (int c = 0; c < 4; ++c) {
        const uint32_t b = kStep * static_cast<uint32_t>(c);
        regs.AddHandler(
            kStatus + b, kStatus + b + 3,
            [this, &regs, c, b](uint32_t a, int w) { return a == kStatus + b && w == 4 ? Status(c) : regs.Peek(a, w); },
            nullptr);
        regs.AddHandler(
            kCounters + b, kCounters + b + 3,
            [this, &regs, c, b](uint32_t a, int w) {
                if (a != kCounters + b || w != 4) return regs.Peek(a, w);
                return Locked(c) ? ch[c].ovfa << 16 | (ch[c].byta & 0xFFFF) : 0u;
            },
            nullptr);
        regs.AddHandler(kClear + b, kClear + b, nullptr, [this, &regs, c](uint32_t a, uint32_t v, int w) {
            regs.Poke(a, v, w);
            if ((v & 0xFF) != 1) return;
            ch[c].sinceUs = unit_.NowUs();
            ch[c].reads = 0;
            ++ch[c].clears;
        });
        regs.AddHandler(kTcLatch + b, kTcLatch + b, nullptr, [this, &regs, c](uint32_t a, uint32_t v, int w) {
            regs.Poke(a, v, w);
            if ((v & 0xFF) != 0x80) return;
            uint64_t frames = Locked(c) ? unit_.genlock().FieldNo() / 2 : 0;
            for (int i = 7; i >= 0; --i) {
                ch[c].tc[i] = static_cast<uint8_t>((frames / 10 % 10) << 4 | frames % 10);
                frames /= 100;
            }
            ch[c].tcNext = 0;
        });
        // Channel 0's data register belongs to the time-code sender as well, which passes
        // its reads here.
        if (c > 0)
            regs.AddHandler(kTcData + b, kTcData + b + 3, [this, c](uint32_t, int) { return TcRead(c); }, nullptr);
    }
}

void VidIn::CheckBoot() {
    const uint64_t now = bootStamp_();
    if (now == boot_) return;
    boot_ = now;
    stdWrites = 0;
}

bool VidIn::Locked(int c) {
    CheckBoot();
    return !sc_[c].neverLocks && !rowSc_[c].noVideo && stdWrites >= sc_[c].lockAfterWrites;
}

uint32_t VidIn::Status(int c) {
    Channel& k = ch[c];
    ++k.reads;
    const uint64_t timed = (unit_.NowUs() - k.sinceUs) * static_cast<uint64_t>(rowSc_[c].crcPerS) / 1000000;
    const uint64_t crc = std::min<uint64_t>(127, timed + static_cast<uint64_t>(k.reads) * sc_[c].crcPerRead);
    const bool pvid = rowSc_[c].errorFlag || (sc_[c].pvidPerRead && k.reads > 0);
    const bool lock = Locked(c);
    uint32_t v = static_cast<uint32_t>(crc) << 8 | (pvid ? 0x8000u : 0u);
    if (lock) v |= 1u | (k.agr & 0xF) << 4 | (k.feat & 0xFFFF) << 16;
    return v;
}

uint32_t VidIn::TcRead(int c) {
    Channel& k = ch[c];
    return k.tcNext < 8 ? k.tc[k.tcNext++] : 0u;
}

} // namespace k7q::sim

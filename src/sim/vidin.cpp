/*
 * Simulates a module's video inputs by hooking their registers. Most answers are worked out at the
 * moment of access from the scenario, the unit clock, the genlock's field count and the receivers'
 * rate bit. Lock depends on what the program has written since the last boot, so code using those
 * records calls CheckBoot first. Time code and the byte-wide error results are snapshots: a latch
 * write takes them and later reads return them.
 */
#include "sim/vidin.h"

#include "sim/genlock.h"
#include "sim/modgen.h"
#include "sim/modfpga.h"
#include "sim/unit.h"
#include "sim/xcvr.h"

#include <algorithm>

namespace k7q::sim {

// The stamp is called through the member because the parameter has been moved from, so bootStamp_
// must be declared before boot_. The slot's transceivers must already exist, as the body sets
// their rate bits.
VidIn::VidIn(Unit& unit, ModFpga& fpga, const ModuleScenario& sc, std::function<uint64_t()> bootStamp)
    : unit_(unit), sc_(sc.vidIn), rowSc_(sc.videoRows), sdiSc_(sc.sdi), slot_(fpga.slot), bootStamp_(std::move(bootStamp)), boot_(bootStamp_()) {
    RegSpace& regs = fpga.regs;
    // The image comes up with each receiver that has a signal set to that signal's rate.
    for (int i = 0; i < kSdiInputs; ++i) {
        const bool signal = i < 4 ? !rowSc_[i].noVideo : sdiSc_[i].signal;
        if (!signal) continue;
        uint8_t& rate = unit_.xcvr(slot_).Rx(SdiChannel(i)).At(0x4E8);
        // Sets the same rate SdiFits later asks for: bit 3 set when the kind has no mode code,
        // clear otherwise.
        rate = static_cast<uint8_t>(ModeForKind(sdiSc_[i].kind) == 0 ? rate | 0x08 : rate & ~0x08);
    }
    // The standard register is the generator's (it records the writes); this only hears them.
    regs.Watch(kOutStd, kOutStd + 3, [this](uint32_t, uint32_t, int) {
        // Checking first keeps this write: a later check would find the new boot and wipe the
        // count.
        CheckBoot();
        ++stdWrites;
    });
    // The byte view of the receivers; the 32-bit masks and the rate codes underneath stay
    // plain storage, in the generator's log as before.
    regs.AddHandler(
        kSdiStatus, kSdiStatus + kSdiInputs - 1,
        [this, &regs](uint32_t a, int w) -> uint32_t { return w == 1 ? SdiStatus(static_cast<int>(a - kSdiStatus)) : regs.Peek(a, w); },
        [this, &regs](uint32_t a, uint32_t v, int w) {
            if (a < kSdiStatus + 4) LogGenWrite(a, v, w);
            regs.Poke(a, v, w);
            if (w == 1) {
                CheckBoot();
                modeWritten[a - kSdiStatus] = true;
            }
        });
    regs.AddHandler(
        kSdiLatch, kSdiLatch + kSdiInputs - 1,
        [this, &regs](uint32_t a, int w) -> uint32_t { return w == 1 ? sdi[a - kSdiLatch].latched : regs.Peek(a, w); },
        [this, &regs](uint32_t a, uint32_t v, int w) {
            if (w == 1) {
                // Other byte values do nothing and are not stored.
                if ((v & 0xFF) == 1) SdiLatch(static_cast<int>(a - kSdiLatch));
                return;
            }
            if (a < kSdiLatch + 8) LogGenWrite(a, v, w);
            regs.Poke(a, v, w);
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
            // Restarts both sources of the error count, elapsed time and reads.
            ch[c].sinceUs = unit_.NowUs();
            ch[c].reads = 0;
            ++ch[c].clears;
        });
        regs.AddHandler(kTcLatch + b, kTcLatch + b, nullptr, [this, &regs, c](uint32_t a, uint32_t v, int w) {
            regs.Poke(a, v, w);
            if ((v & 0xFF) != 0x80) return;
            // The time code is a plain decimal frame count, two digits per byte with the lowest
            // pair last: frame 1234 gives 0x34 in byte 7, 0x12 in byte 6 and 0 elsewhere.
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
    // Nothing announces a boot, so it is noticed here by a changed stamp; standard and mode writes
    // then have to be made again.
    const uint64_t now = bootStamp_();
    if (now == boot_) return;
    boot_ = now;
    stdWrites = 0;
    modeWritten.fill(false);
}

bool VidIn::Locked(int c) {
    CheckBoot();
    // With lockAfterWrites at 0 an input with video locks at once, unless the scenario forbids it.
    return !sc_[c].neverLocks && !rowSc_[c].noVideo && stdWrites >= sc_[c].lockAfterWrites;
}

uint32_t VidIn::Status(int c) {
    Channel& k = ch[c];
    // Counted before use, so the first read after a clear already adds crcPerRead.
    ++k.reads;
    const uint64_t timed = (unit_.NowUs() - k.sinceUs) * static_cast<uint64_t>(rowSc_[c].crcPerS) / 1000000;
    // Capped to fit bits 8-14 below the flag in bit 15. At 10 errors per second, 2.5 s give 25; a
    // first read adding 3 makes 28, or 0x1C00.
    const uint64_t crc = std::min<uint64_t>(127, timed + static_cast<uint64_t>(k.reads) * sc_[c].crcPerRead);
    const bool pvid = rowSc_[c].errorFlag || (sc_[c].pvidPerRead && k.reads > 0);
    const bool lock = Locked(c);
    uint32_t v = static_cast<uint32_t>(crc) << 8 | (pvid ? 0x8000u : 0u);
    // The error bits above are reported without lock too; these fields need it.
    if (lock) v |= 1u | (k.agr & 0xF) << 4 | (k.feat & 0xFFFF) << 16;
    return v;
}

void VidIn::LogGenWrite(uint32_t a, uint32_t v, int w) {
    unit_.gen(slot_).writes.push_back({a, v, w});
}

bool VidIn::SdiLocked(int i) {
    const SdiScenario& s = sdiSc_[i];
    if (s.losesLock) return false;
    CheckBoot();
    // Before the first mode byte of a boot the fit is not checked; afterwards a wrong mode or rate
    // costs the lock.
    if (modeWritten[i] && !SdiFits(i)) return false;
    return i < 4 ? Locked(i) : s.signal;
}

int VidIn::ModeForKind(int kind) {
    static constexpr int kBits[][2] = {{0x10, 0x80}, {0x08, 0xA0}, {0x80, 0x10}, {0x02, 0x40}};
    // The first matching row wins, so kind 0x18 gives 0x80; a kind with none of these bits gives
    // 0.
    for (const auto& b : kBits)
        if (kind & b[0]) return b[1];
    return 0;
}

int VidIn::SdiChannel(int i) const {
    return sdiSc_[i].channel >= 0 ? sdiSc_[i].channel : i + 1;
}

bool VidIn::SdiFits(int i) {
    const int want = ModeForKind(sdiSc_[i].kind);
    const bool lowerRate = unit_.xcvr(slot_).Rx(SdiChannel(i)).At(0x4E8) & 0x08;
    // Peek gives the stored mode byte, where a byte read by the program gives the status instead.
    const int mode = static_cast<int>(unit_.module(slot_).regs.Peek(kSdiStatus + static_cast<uint32_t>(i), 1));
    return mode == want && lowerRate == (want == 0);
}

uint8_t VidIn::SdiStatus(int i) {
    const bool signal = i < 4 ? !rowSc_[i].noVideo : sdiSc_[i].signal;
    if (!signal) return 0;
    // Bit 0x20 always shows the present lock, whatever the scenario's kind holds: kind 0x28 reads
    // 0x08 while unlocked.
    return static_cast<uint8_t>((sdiSc_[i].kind & ~0x20) | (SdiLocked(i) ? 0x20 : 0));
}

void VidIn::SdiLatch(int i) {
    SdiInput& in = sdi[i];
    const uint64_t frame = unit_.genlock().FieldNo() / 2;
    const uint64_t frames = frame - in.sinceFrame;
    // Moved on even without lock, so frames spent unlocked are not charged to a later latch. A
    // second latch within one frame gives 0.
    in.sinceFrame = frame;
    ++in.latches;
    const SdiScenario& s = sdiSc_[i];
    uint64_t crc = 0;
    bool pvid = false;
    if (SdiLocked(i) && frames > 0) {
        // Three frames at 5 errors each give 15, and with the flag the byte is 0x8F.
        crc = std::min<uint64_t>(127, frames * static_cast<uint64_t>(s.crcPerFrame));
        pvid = s.pvidPerFrame;
    }
    in.latched = static_cast<uint8_t>(crc | (pvid ? 0x80u : 0u));
}

uint32_t VidIn::TcRead(int c) {
    Channel& k = ch[c];
    // Each read takes one byte, starting at the highest digits; after eight it gives 0 until the
    // next latch rewinds it.
    return k.tcNext < 8 ? k.tc[k.tcNext++] : 0u;
}

} // namespace k7q::sim

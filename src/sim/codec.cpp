/*
 * Answers a video module's codec registers from the genlock field count and a few read counters.
 * The constructor installs everything on the module's register space: watches that follow the run
 * writes, and handlers that compute status, buffer number and slice figures when read. No timer
 * runs; progress is worked out from the field noted at the last start.
 */
#include "sim/codec.h"

#include "sim/genlock.h"

namespace k7q::sim {

namespace {
constexpr uint64_t kFieldsPerFrame = 2;

// Cuts a w-byte read at address a out of the word at first: one byte at first + 1 of 0x3042 gives
// 0x30. Full words skip the mask, as a shift by 32 is undefined.
uint32_t Part(uint32_t word, uint32_t first, uint32_t a, int w) {
    const uint32_t v = word >> (8 * (a - first));
    return w >= 4 ? v : v & ((1u << (8 * w)) - 1);
}
} // namespace

Codec::Codec(Unit& unit, ModFpga& module, bool stuck) : unit_(unit), mod_(module), stuck_(stuck) {
    RegSpace& r = mod_.regs;
    // The run registers share their addresses with the video buffer's set-up words: the
    // codec only listens to what is written there.
    auto run = [this](uint32_t a, uint32_t v, int w) {
        // Only the byte holding bit 0 starts or stops the codec.
        if ((a & 3) != 0) return;
        running = (v & 1) != 0;
        if (!running) return;
        ++starts;
        // A start while already running moves this too, so the status drops back to 0 for another
        // frame.
        startField_ = unit_.genlock().FieldNo();
    };
    // All channels and the common register drive one running flag, so a stop on any of them stops
    // the codec.
    for (uint32_t c = 0; c < 4; ++c) r.Watch(kRun + c * kChStep, kRun + c * kChStep + 3, run);
    r.Watch(kRunCommon, kRunCommon + 3, run);
    r.AddHandler(
        kEncStatus, kEncStatus + 3,
        [this](uint32_t a, int w) {
            const bool done = !starts || (!stuck_ && FramesSinceStart() >= 1);
            return Part(done ? kDone : 0, kEncStatus, a, w);
        },
        nullptr);
    auto buffer = [this](uint32_t first) {
        return [this, first](uint32_t a, int w) {
            // The engines alternate on the frame clock, whatever the restarts of the codec.
            const uint64_t frame = unit_.genlock().FieldNo() / kFieldsPerFrame;
            return Part(running ? static_cast<uint32_t>(frame & 1) : 0, first, a, w);
        };
    };
    r.AddHandler(kRecSel, kRecSel + 3, buffer(kRecSel), nullptr);
    r.AddHandler(kPlaySel, kPlaySel + 3, buffer(kPlaySel), nullptr);
    // The counter moves on with each handler call, whatever its width.
    r.AddHandler(
        kMainSize, kMainSize + 3,
        [this](uint32_t a, int w) { return Part(MainSize(mainReads_++), kMainSize, a, w); }, nullptr);
    r.AddHandler(
        kRecovSize, kRecovSize + 3,
        [this](uint32_t a, int w) { return Part(RecovSize(recovReads_++), kRecovSize, a, w); }, nullptr);
    r.AddHandler(
        kGrad, kGrad + 3, [this](uint32_t a, int w) { return Part(Grad(gradReads_++), kGrad, a, w); },
        nullptr);
}

// For k = 9 on slot 2 without fixed QP: 0x40 + 0x11 + 2 = 0x53 and 20 + 1 = 0x15, giving 0x5315.
uint32_t Codec::Grad(int k) const {
    const uint32_t complexity = 0x40 + 0x11 * static_cast<uint32_t>(k % 8) + mod_.slot;
    const bool fixed = (mod_.regs.Peek(kFixedQpOn, 4) & 1) != 0;
    const uint32_t qp = fixed ? mod_.regs.Peek(kFixedQp, 4) & 0xFF : 20 + static_cast<uint32_t>(k % 8);
    return complexity << 8 | qp;
}

uint64_t Codec::FramesSinceStart() const {
    return (unit_.genlock().FieldNo() - startField_) / kFieldsPerFrame;
}

} // namespace k7q::sim

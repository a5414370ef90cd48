/*
 * Computes the sensor's codes from the time since the module's FPGA started and serves them
 * through handlers on its register space. No temperature is sampled or stored: current, log and
 * history codes all come from one warm-up curve through Code, evaluated at different times. The
 * state that changes is small: the selected and shown log index with its read count, and the
 * counter that makes current readings move.
 */
#include "sim/tempsensor.h"

#include "sim/modfpga.h"
#include "sim/unit.h"

#include "sim/wander.h"

#include <algorithm>
#include <cmath>

namespace k7q::sim {

namespace {
// Log entries: the times (s after the start) of codes A and B.
constexpr double kLogTimes[2][2] = {{0.0, 3.0}, {8.0, 16.0}};
// Each slot's sensor reads this far off its die when the scenario names no offset.
constexpr int kSlotOffsets[8] = {0, 2, -1, 3, -2, 1, 4, -3};
} // namespace

TempSensor::TempSensor(const Unit& unit, ModFpga& fpga, const TempScenario& sc)
    : unit_(unit), fpga_(fpga), sc_(sc), offset_(OffsetOf(sc, fpga.slot)) {
    // The handler covers four addresses, but only the first carries the code; the other three read
    // 0.
    fpga_.regs.AddHandler(
        kTempReg, kTempReg + 3,
        [this](uint32_t a, int) -> uint32_t {
            if (a != kTempReg || sc_.codeZero) return 0;
            const int code = Code(Seconds());
            if (!unit_.scenario().readingsMove || sc_.codeOnes) return static_cast<uint32_t>(code);
            // The clamp keeps a moved code within 10 bits at either end of the scale.
            return static_cast<uint32_t>(std::clamp(code + Wander(reads_++, 1), 0, 1023));
        },
        nullptr);
    fpga_.regs.AddHandler(
        kLogReg, kLogReg + 3, [this](uint32_t a, int) -> uint32_t { return a == kLogReg ? ReadLog() : 0; },
        [this](uint32_t a, uint32_t v, int) {
            if (a == kLogReg) SelectLog(v);
        });
    // Writes land in plain storage, where the transceivers find the recalibration mask.
    fpga_.regs.AddHandler(
        kHistReg, kHistReg + 3,
        [this](uint32_t a, int) -> uint32_t {
            if (a != kHistReg) return 0;
            // Only the low 11 bits index the history: a stored 0x803 asks for sample 3, taken at
            // 30 s.
            const uint32_t k = fpga_.regs.Peek(kHistReg) & 0x7FF;
            const double at = k * kHistStepS;
            return at <= Seconds() ? static_cast<uint32_t>(Code(at)) : 0;
        },
        nullptr);
}

// Writing the index already selected does not restart the lag count.
void TempSensor::SelectLog(uint32_t v) {
    const int index = static_cast<int>(v & 1);
    if (index != selected) logReads = 0;
    selected = index;
    if (sc_.echoLag == 0) shown = selected;
}

double TempSensor::TempAt(const TempScenario& sc, double seconds) {
    return sc.warm - (sc.warm - sc.ambient) * std::exp(-seconds / kTauS);
}

int TempSensor::CodeAt(const TempScenario& sc, double seconds, int offset) {
    // For example, 25 degrees with offset 0 gives 290 x 1024 / 693 = 428.5, so code 429.
    const long code = std::lround((TempAt(sc, seconds) + offset + 265.0) * 1024.0 / 693.0);
    return static_cast<int>(code < 0 ? 0 : code > 1023 ? 1023 : code);
}

int TempSensor::OffsetOf(const TempScenario& sc, int slot) {
    return sc.offset ? *sc.offset : kSlotOffsets[slot & 7];
}

int TempSensor::Code(double seconds) const {
    return sc_.codeOnes ? kAllOnes : CodeAt(sc_, seconds, offset_);
}

double TempSensor::Seconds() const {
    const uint64_t now = unit_.NowUs(), start = fpga_.StartUs();
    // The comparison comes first because the times are unsigned: a start still ahead would wrap to
    // a huge age.
    return now > start ? static_cast<double>(now - start) / 1e6 : 0.0;
}

uint32_t TempSensor::LogWord(int index) const {
    if (sc_.logEmpty) return 0;
    const double now = Seconds();
    const double* t = kLogTimes[index & 1];
    // The scenario numbers the log codes 0-3 across both entries, so logCodeStuck 3 blanks code B
    // of entry 1.
    const int first = 2 * (index & 1);
    const bool takeA = now >= t[0] && sc_.logCodeStuck != first;
    const bool takeB = now >= t[1] && sc_.logCodeStuck != first + 1;
    const uint32_t a = takeA ? static_cast<uint32_t>(Code(t[0])) : 0;
    const uint32_t b = takeB ? static_cast<uint32_t>(Code(t[1])) : 0;
    const uint32_t echo = static_cast<uint32_t>(sc_.echoWrong ? index ^ 1 : index);
    return 1u << 28 | b << 16 | echo << 12 | a;
}

uint32_t TempSensor::ReadLog() {
    // With echoLag 2, two reads still show the old entry and the third shows the new one.
    if (shown != selected && ++logReads > sc_.echoLag) shown = selected;
    return LogWord(shown);
}

} // namespace k7q::sim

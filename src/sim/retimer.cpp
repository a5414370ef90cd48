/*
 * Models a four-channel retimer behind an I2C port. Transfer turns bytes into Write and ReadNext
 * calls on the page last selected. Lock, eye size and range in use are worked out on each call
 * from the channel's registers, its input and the unit clock; what is kept is when each CDR may
 * lock. Arming a capture freezes the eye into one byte stream, which ReadNext then hands out.
 */
#include "sim/retimer.h"

#include "sim/unit.h"

#include <algorithm>
#include <cmath>

namespace k7q::sim {

namespace {
constexpr double kSpanMv[4] = {200, 400, 600, 800};
constexpr double kMaxHalfWidth = 22, kMaxVeoMv = 320, kCtleReach = 48, kMinQuality = 0.15;
// How far an input may be from the rate the CDR is set for and still lock.
constexpr double kLockTolerance = 0.035;
// The dwell (0x2A) at which the counts are the plain figures.
constexpr double kPlainDwell = 0x20;
constexpr int kMaxCount = 0xFFFF;

// The full rate of a rate word, kbit/s (0: none).
double WordKbps(int word) {
    switch (word) {
    case 0xB390: return 10312500;
    case 0xBB57: return 11880000;
    case 0xC074: return 12500000;
    case 0xB200: return 10000000;
    default: return 0;
    }
}
} // namespace

Retimer::Retimer(const Unit& unit, const RetimerScenario& sc) : unit_(unit), sc_(sc) {
    for (int ch = 0; ch < 4; ++ch) {
        auto& r = regs_[ch];
        r[kCtle] = static_cast<uint8_t>(sc.channels[ch].bestCtle);
        r[kRange] = 0xA0;     // range 2, bit 5 set
        r[kAutoRange] = 0x40; // automatic range
        r[kAdaptMode] = 0x20; // adaptation mode 1
        r[0x2D] = 0x04;       // VOD
        r[0x3E] = 0x80;
        for (const auto& [reg, v] : kRate10G) r[reg] = static_cast<uint8_t>(v);
    }
}

int Retimer::Page() const {
    return page_ & 4 ? page_ & 3 : -1;
}

uint8_t& Retimer::Reg(int ch, int reg) {
    return regs_[ch < 0 || ch > 3 ? 4 : ch][reg & 0xFF];
}

double Retimer::InputKbps(int ch) const {
    if (!sc_.channels[ch].signal) return 0;
    return input ? input(ch) : sc_.channels[ch].rateKbps;
}

double Retimer::ExpectedKbps(int ch) const {
    const auto& r = regs_[ch];
    if (!(r[kRateCtl] & 0x04)) return WordKbps(0xB390); // the chip's own rate table
    const int div = r[kDivider] >> 4;
    if (div > 4) return 0;
    return WordKbps(r[kRateWord + 1] << 8 | r[kRateWord]) / (1 << div);
}

// The -1 stands apart from 0 (no rate): Write compares this value before and after a store, so
// entering or leaving hold or bypass restarts the CDR, while a rate changed under hold restarts
// nothing until the release.
double Retimer::CdrSetting(int ch) const {
    const auto& r = regs_[ch];
    const bool held = (r[kCdrCtl] & 0x0C) == 0x0C;
    const bool bypass = !(r[kMux] & 0xE0) && (r[kRateCtl] & 0x20) && (r[kBypass] & 0x80);
    return held || bypass ? -1 : ExpectedKbps(ch);
}

// At 12500000 the margin is 437500, so an input of 12890625, 390625 off, fits. Hold, bypass and a
// setting without a rate fail want > 0.
bool Retimer::Fits(int ch) const {
    const double want = CdrSetting(ch), in = InputKbps(ch);
    return want > 0 && in > 0 && std::fabs(in - want) <= kLockTolerance * want;
}

void Retimer::StartOver(int ch) {
    lockAtUs_[ch] = unit_.NowUs() + static_cast<uint64_t>(sc_.channels[ch].lockMs) * 1000;
    fitted_[ch] = Fits(ch); // this start counts for the input as it is now
}

// Const, yet it moves the lock state: an input that returns is dated from the first call that sees
// it. At power-up fitted_ is true and the lock time 0, so a fitting channel is locked at once.
bool Retimer::Locked(int ch) const {
    if (!Fits(ch)) {
        fitted_[ch] = false;
        return false;
    }
    const uint64_t now = unit_.NowUs();
    if (!fitted_[ch]) {
        // The input has just come to fit: the CDR needs its lock time from here.
        fitted_[ch] = true;
        lockAtUs_[ch] = std::max(lockAtUs_[ch], now + static_cast<uint64_t>(sc_.channels[ch].lockMs) * 1000);
    }
    return now >= lockAtUs_[ch];
}

// With CTLE 24 from best and noise 10: 0.5 x 0.9 = 0.45. The floor applies before the noise, which
// can take the result lower.
double Retimer::Quality(int ch) const {
    const double d = std::abs(static_cast<int>(regs_[ch][kCtle]) - sc_.channels[ch].bestCtle);
    return std::max(kMinQuality, 1.0 - d / kCtleReach) * (1.0 - sc_.channels[ch].noise / 100.0);
}

double Retimer::HalfWidth(int ch) const {
    return Locked(ch) ? kMaxHalfWidth * Quality(ch) : 0;
}

double Retimer::VeoMv(int ch) const {
    return Locked(ch) ? kMaxVeoMv * Quality(ch) : 0;
}

int Retimer::RangeInUse(int ch) const {
    if (!(regs_[ch][kAutoRange] & 0x40)) return regs_[ch][kRange] >> 6 & 3;
    // An opening of 200 mV passes over range 0 (holds 160) and takes range 1 (holds 320).
    for (int r = 0; r < 3; ++r)
        if (VeoMv(ch) <= 0.8 * kSpanMv[r]) return r;
    return 3;
}

Retimer::Eye Retimer::EyeOf(int ch) const {
    if (!Locked(ch)) return {};
    // 320 mV in range 1 is 160 mV each way at 6.25 mV per column: 25.6 columns. The cap of 30 acts
    // when a fixed range is too small for the opening.
    return {true, HalfWidth(ch), std::min(30.0, VeoMv(ch) / 2 / (kSpanMv[RangeInUse(ch)] / kCounts)),
            regs_[ch][kDwell] / kPlainDwell};
}

int Retimer::Eye::Count(int row, int col) const {
    if (!locked) return kMaxCount;
    const double dx = (row - kRows / 2 + 0.5) / halfWidth, dy = (col - kCounts / 2 + 0.5) / halfHeight;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d <= 1) return 0;
    // At d = 1.25 the power is 4^3 = 64, and register 0x2A at 8 makes it 16. The limit comes
    // before the cast, as the power can exceed an int.
    return static_cast<int>(std::min<double>(kMaxCount, std::floor(std::pow(4.0, (d - 1) * 12) * dwell)));
}

int Retimer::Count(int ch, int row, int col) const {
    return EyeOf(ch).Count(row, col);
}

uint8_t Retimer::Read(int ch, int reg) const {
    if (ch < 0) return regs_[4][reg & 0xFF];
    switch (reg) {
    case kPageReg: return page_;
    case kStatus:
        return static_cast<uint8_t>((InputKbps(ch) > 0 ? kStatusSignal : 0) | (Locked(ch) ? kStatusLock : 0));
    case kHeo: return static_cast<uint8_t>(std::lround(std::min(255.0, 8 * HalfWidth(ch))));
    case kVeo: return static_cast<uint8_t>(std::lround(std::min(255.0, VeoMv(ch) / 4)));
    case kRangeUsed: return static_cast<uint8_t>((regs_[ch][kRangeUsed] & 0x9F) | RangeInUse(ch) << 5);
    default: return regs_[ch][reg & 0xFF];
    }
}

uint8_t Retimer::ReadNext(int reg) {
    const int ch = Page();
    if (reg == kPageReg) return page_;
    // The stream advances whichever channel page is selected; the shared page reads its own stored
    // byte instead.
    if (reg == kCapData && ch >= 0 && armed_) return pos_ < stream_.size() ? stream_[pos_++] : 0;
    return Read(ch, reg);
}

void Retimer::Write(int reg, uint8_t v) {
    if (reg == kPageReg) {
        page_ = v;
        return;
    }
    const int ch = Page();
    if (ch < 0) {
        regs_[4][reg & 0xFF] = v;
        return;
    }
    // The input as the CDR saw it up to now.
    Locked(ch);
    const double cdrBefore = CdrSetting(ch);
    uint8_t& r = Reg(ch, reg);
    const uint8_t old = r;
    r = v;
    if (reg == kChReset && (v & 0x0F)) {
        r = v & 0xF0; // the reset bits clear themselves
        StartOver(ch);
    }
    if (CdrSetting(ch) != cdrBefore) StartOver(ch);
    // Comes before the capture below, so a write to 0x24 that drops bit 2 and arms at once
    // captures the adapted eye.
    const bool pulseEnded = (reg == kAdaptPulse && (old & 0x01) && !(v & 0x01)) ||
                            (reg == kCapCtl && (old & 0x04) && !(v & 0x04));
    if (pulseEnded && (regs_[ch][kAdaptMode] & 0x60) && Locked(ch))
        regs_[ch][kCtle] = static_cast<uint8_t>(sc_.channels[ch].bestCtle);
    if (reg == kCapCtl) {
        const bool arm = (v & 0x81) == 0x81;
        // Writing 0x81 again while armed keeps the stream and its position. A new stream holds 4 +
        // 64 x 64 x 2 = 8196 bytes.
        if (arm && !armed_) {
            // The capture takes the eye as it is when armed.
            stream_ = {static_cast<uint8_t>(ch), static_cast<uint8_t>(RangeInUse(ch)), Read(ch, kHeo),
                       Read(ch, kVeo)};
            const Eye eye = EyeOf(ch);
            for (int row = 0; row < kRows; ++row)
                for (int col = 0; col < kCounts; ++col) {
                    const int c = eye.Count(row, col);
                    stream_.push_back(static_cast<uint8_t>(c >> 8));
                    stream_.push_back(static_cast<uint8_t>(c));
                }
            pos_ = 0;
        }
        armed_ = arm;
    }
}

int Retimer::Transfer(std::span<const uint8_t> wr, std::span<uint8_t> rd) {
    if (unit_.Tracing()) log.push_back({{wr.begin(), wr.end()}, static_cast<int>(rd.size())});
    int reg = wr.empty() ? -1 : wr[0];
    for (size_t i = 1; i < wr.size(); ++i) {
        // The address wraps past 0xFF, so the bytes 0xFF, 0x05, 0x01 select channel 1 and then
        // reset it through register 0.
        Write(reg, wr[i]);
        reg = (reg + 1) & 0xFF;
    }
    if (reg < 0) reg = 0;
    for (auto& b : rd) {
        b = ReadNext(reg);
        if (reg != kCapData) reg = (reg + 1) & 0xFF;
    }
    return 0;
}

} // namespace k7q::sim

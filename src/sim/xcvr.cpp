/*
 * Answers register accesses to a module's transceivers from one bank of bytes per target, with
 * calibration, adaptation and eye counts modelled on top. Accesses reach ReadBank and WriteBank
 * through handlers set up in the constructor; a write may start an operation by noting its
 * deadline on the unit clock. No timer fires: Settle applies what has come due when a bank is next
 * accessed, so it has to run before a bank's state is used. Eye results are computed from the
 * settings the banks hold, by way of Pma, EyeA and EyeB.
 */
#include "sim/xcvr.h"

#include "sim/modfpga.h"
#include "sim/unit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace k7q::sim {

namespace {
// Registers of a bank (byte addresses).
constexpr uint32_t kBusCtl = 0x000;
constexpr uint32_t kRxRate = 0x4E8;
constexpr uint8_t kRxRateField = 0x38;
constexpr uint32_t kCalReg = 0x400;
constexpr uint8_t kCalAtx = 0x01, kCalRx = 0x02, kCalTx = 0x20, kAdapt = 0x40;
constexpr uint32_t kOdiPhase = 0x50C, kOdiCtl = 0x510, kOdiVert = 0x514, kTestSel = 0x530;
constexpr uint32_t kOdiMode = 0x5A0, kOdiStart = 0x5A4, kTestBus = 0x5DC;
constexpr int kSelStatus = 0x2D, kSelCountHi = 0x2C, kSelCountLo = 0x2B;
// The cap of a point is twice that of a count, so a capped point fills both of its halves exactly.
constexpr uint32_t kHalfMax = 65535, kPointMax = 131070;
constexpr uint32_t kDfeCount = 0x48C, kDfeSel = 0x5C4, kDfeTaps = 0x5D8;
constexpr int kDfeSelValue = 22, kDfeTapSel = 29;
// Tap register sign bits, tap 1 to 11.
constexpr uint8_t kTapSign[12] = {0, 0x80, 0x80, 0x80, 0x40, 0x40, 0x20, 0x20, 0x40, 0x40, 0x40, 0x40};

constexpr uint32_t kCalStatus = 0x404;
constexpr int kSelAcVga = 27;
constexpr uint32_t kDfeSmallTap = 0x4C0;
constexpr int kDfeSelSmall = 20;

bool IsDividerReg(int t, uint32_t addr) {
    if (t == Xcvr::kAtxPll) return addr == 0x408 || addr == 0x424;
    for (uint32_t r : {0x4ACu, 0x4B0u, 0x444u, 0x440u, 0x43Cu, 0x438u})
        if (addr == r) return true;
    return false;
}

int Gray(int x) {
    return x ^ (x >> 1);
}
// Gray-codes the bits above the lowest and passes the lowest through: S(5) is Gray(2) = 3 shifted
// up, plus 1, so 7. Over 0-31 each result comes up once, which keeps the code table invertible.
int S(int k) {
    return Gray(k >> 1) << 1 | (k & 1);
}

int Signed(uint8_t v, int magMask, int signBit) {
    const int mag = v & magMask;
    return (v & signBit) ? -mag : mag;
}

// Undoes a piecewise scale whose steps shrink from 512 codes to 64, 8 and then 1 towards the top.
// Code 3776 lies 192 above 3584, so it gives 192 / 64 + 7 = 10; the largest code, 4095, gives 28.
int DcgFromCode(int c) {
    if (c >= 4089) return c - 4067;
    if (c > 4032) return ((c - 4032) >> 3) + 14;
    if (c <= 3584) return c >> 9;
    return ((c - 3584) >> 6) + 7;
}

const std::array<int, 129>& CodeToIndexTable() {
    static const std::array<int, 129> table = [] {
        std::array<int, 129> t{};
        for (int i = 1; i <= 128; ++i) t[Xcvr::IndexCode(i)] = i;
        return t;
    }();
    return table;
}
} // namespace

// Each quarter of the indexes owns a block of 32 codes, and the first and third quarters run
// backwards through theirs. Index 1 gives 96 + S(31) = 113, index 32 gives 96 and index 33 gives
// 64. An index outside 1-128 gives 0, which is also the valid code of index 96.
int Xcvr::IndexCode(int index) {
    if (index < 1 || index > 128) return 0;
    const int j = index - 1, g = j >> 5, k = j & 31;
    switch (g) {
    case 0: return 96 + S(31 - k);
    case 1: return 64 + S(k);
    case 2: return S(31 - k);
    default: return 32 + S(k);
    }
}

int Xcvr::CodeIndex(int code) {
    return CodeToIndexTable()[code & 0x7F];
}

Xcvr::Xcvr(const Unit& unit, ModFpga& fpga, const XcvrScenario& sc) : unit_(unit), fpga_(fpga), sc_(sc) {
    // Power-up settings: a usable but not the best eye, a receive rate configured.
    for (int lch = 0; lch < 24; ++lch) {
        Bank& tx = Tx(lch);
        tx.At(0x424) = 25; // VOD
        Bank& rx = Rx(lch);
        rx.At(0x468) = 0xC0; // DCG 10: code 3776
        rx.At(0x470) = 0x0E;
        rx.At(0x46C) = 0x71;
        rx.At(0x47C) = 0xC0;
        rx.At(0x4E8) = 0x1B;
        // These fields start at bit 1, hence the factor 2.
        rx.At(0x580) = 2 * 2;  // VGA
        rx.At(0x59C) = 2 * 10; // ACG
        rx.At(0x598) = 2 * 10;
    }
    // Applied after the defaults, so the stuck field already shows at power-up.
    if (sc_.rxRateStuckLch >= 0) {
        uint8_t& r = Rx(sc_.rxRateStuckLch).At(kRxRate);
        r = static_cast<uint8_t>((r & ~kRxRateField) | sc_.rxRateStuckField);
    }
    Bank& fpll = *BankOf(kFpll);
    fpll.At(0x4AC) = 64;
    fpll.At(0x4B0) = 3 << 3;
    fpll.At(0x440) = 22;
    fpll.At(0x43C) = 20;
    fpll.At(0x438) = 11;
    Bank& atx = *BankOf(kAtxPll);
    atx.At(0x408) = 172;
    atx.At(0x424) = 16;
    Bank& fpll0 = *BankOf(kFpll0);
    fpll0.At(0x4AC) = 40;
    fpll0.At(0x4B0) = 2 << 3;
    fpll0.At(0x440) = 10;
    fpll0.At(0x43C) = 20;
    for (int lch = 0; lch < 24; ++lch) Tx(lch).At(0x45C) = 0x21;
    // A scenario may leave one divider unprogrammed.
    if (Bank* z = BankOf(sc_.zeroDividerTarget)) z->At(static_cast<uint32_t>(sc_.zeroDividerReg)) = 0;
    seed_ = static_cast<uint32_t>(sc.dfeSeed) * 2654435761u + static_cast<uint32_t>(fpga.slot) * 40503u + 1u;
    // A xorshift generator never leaves 0, and every spread would then be the same.
    if (seed_ == 0) seed_ = 1;
    fpga_.regs.AddHandler(
        0, kSpaceLast, [this](uint32_t a, int w) { return ReadSpace(a, w); },
        [this](uint32_t a, uint32_t v, int w) { WriteSpace(a, v, w); });
    fpga_.regs.AddHandler(
        kFpllWin, kFpllWinLast,
        [this](uint32_t a, int) { return (a & 3) ? 0u : ReadBank(BankOf(kFpll0), kFpll0, a - kFpllWin); },
        [this](uint32_t a, uint32_t v, int) {
            ++spaceWrites;
            busyUntil_ = unit_.NowUs() + kBusyUs;
            if (sc_.busyStuck) stuck_ = true;
            if ((a & 3) == 0) WriteBank(BankOf(kFpll0), kFpll0, a - kFpllWin, v);
        });
    fpga_.regs.AddHandler(
        kGxCfgReg, kGxCfgReg + 3, [this](uint32_t a, int) -> uint32_t { return a == kGxCfgReg && Busy() ? 0x40 : 0; },
        [this](uint32_t a, uint32_t v, int) {
            if (a == kGxCfgReg) target = static_cast<int>(v & 0xFF);
        });
}

Xcvr::Bank* Xcvr::BankOf(int t) {
    if (t >= 0 && t < 48) return &banks_[t];
    if (t == kFpll) return &banks_[48];
    if (t == kAtxPll) return &banks_[49];
    if (t == kFpll0) return &banks_[50];
    return nullptr;
}

bool Xcvr::Busy() const {
    return stuck_ || unit_.NowUs() < busyUntil_;
}

// Completes whatever is due on the bank. WriteBank calls this before it stores, so an adaptation
// that has come due still sees the settings from before that write.
void Xcvr::Settle(Bank& b) {
    const uint64_t now = unit_.NowUs();
    uint8_t& cal = b.At(kCalReg);
    if (b.calPending && now >= b.calDoneUs) {
        cal &= static_cast<uint8_t>(~(kCalAtx | kCalRx | kCalTx));
        b.calPending = false;
        const int t = BankTarget(b);
        const uint8_t enable = t == kAtxPll ? kCalAtx : kCalRx;
        // A calibration without the PLL's own enable bit clears its requests but does not bring
        // the lock back.
        if (t >= kFpll0 && (b.calRunning & enable) && t != sc_.pllNeverLocks) b.locked = true;
        b.calRunning = 0;
    }
    if (b.adaptPending && now >= b.adaptDoneUs && !sc_.adaptNeverDone) {
        cal &= static_cast<uint8_t>(~kAdapt);
        b.adaptPending = false;
        const int t = BankTarget(b);
        if (t < 48 && !(t & 1)) Adapt(b, t / 2);
    }
}

// Inverse of BankOf by position in banks_, so the bank must be an element of that array, not a
// copy.
int Xcvr::BankTarget(const Bank& b) const {
    const int i = static_cast<int>(&b - banks_.data());
    return i < 48 ? i : i == 48 ? kFpll : i == 49 ? kAtxPll : kFpll0;
}

bool Xcvr::PllLocked(int t) {
    Bank* b = BankOf(t);
    if (!b || t < kFpll0) return false;
    Settle(*b);
    return b->locked;
}

double Xcvr::LinkKbps() {
    constexpr double kRefKhz = 161132.8125, kFpllOutToLine = 66, kAtxStepKbps = 644531.25;
    if (!PllLocked(kFpll) || !PllLocked(kAtxPll)) return 0;
    Bank& f = *BankOf(kFpll);
    // M has nine bits, its top one in bit 0 of 0x4B0 beside N in bits 7-3. The power-up values
    // give 64 x 161132.8125 / (3 x 22) x 66 = 10312500 kbit/s, equal to the ATX side's 16 x
    // 644531.25.
    const int m = (f.At(0x4B0) & 1) << 8 | f.At(0x4AC);
    const int n = f.At(0x4B0) >> 3 & 0x1F;
    const int c0 = (f.At(0x444) >> 3 & 1) << 8 | f.At(0x440);
    if (n == 0 || c0 == 0) return 0;
    const double fpll = m * kRefKhz / (n * c0) * kFpllOutToLine;
    const double atx = BankOf(kAtxPll)->At(0x424) * kAtxStepKbps;
    return std::fabs(fpll - atx) < 1 ? fpll : 0;
}

uint32_t Xcvr::ReadSpace(uint32_t addr, int width) {
    if ((addr & 3) != 0) return 0;
    return ReadBank(BankOf(target), target, addr);
}

// Computed registers are tested first; a read that matches none of them falls through to the
// stored byte.
uint32_t Xcvr::ReadBank(Bank* b, int t, uint32_t addr) {
    if (!b) return 0;
    Settle(*b);
    if (addr == kCalStatus) return b->calPending ? b->calRunning : 0;
    if (addr == kTestBus && (b->At(kTestSel) & 0x3F) == kSelAcVga && t < 48) {
        const int lch = t / 2;
        // With the power-up ACG 10 and VGA 2 this reads 0x2A.
        return static_cast<uint32_t>((Pma(lch, 6) & 0xF) | (Pma(lch, 7) & 7) << 4);
    }
    // The selector constants are compared in place, without a shift: 20 is the field value 10 at
    // bits 4-1.
    if (addr == kDfeTaps && (b->At(kDfeSel) & 0x1E) == kDfeSelSmall) {
        const int i = b->At(kDfeSmallTap);
        if (i >= 1 && i <= 7) return b->adapted[i];
    }
    if (addr == kTestBus) {
        // Only the status waits for the deadline; the count is computed at the start and can be
        // read at once.
        const bool done = b->counting && unit_.NowUs() >= b->countDoneUs && !sc_.countNeverDone;
        switch (b->At(kTestSel) & 0x3F) {
        case kSelStatus: return done ? 0x02 : 0x00;
        case kSelCountHi: return b->count >> 8 & 0xFF;
        case kSelCountLo: return b->count & 0xFF;
        default: return 0;
        }
    }
    if (addr == kDfeTaps && (b->At(kDfeSel) & 0x1E) == kDfeSelValue) {
        const int i = (b->At(kTestSel) & 0x3F) - kDfeTapSel;
        if (i >= 1 && i <= 11) return b->adapted[i];
    }
    return b->At(addr);
}

void Xcvr::WriteSpace(uint32_t addr, uint32_t value, int width) {
    ++spaceWrites;
    // Counted and flagged busy before the checks below, so a write that is dropped still raises
    // the busy flag.
    busyUntil_ = unit_.NowUs() + kBusyUs;
    if (sc_.busyStuck) stuck_ = true;
    if ((addr & 3) != 0) return;
    WriteBank(BankOf(target), target, addr, value);
}

void Xcvr::WriteBank(Bank* b, int t, uint32_t addr, uint32_t value) {
    if (!b) return;
    // Has to come before the store: a calibration already due would otherwise settle later and
    // restore a lock that this write has just taken away.
    Settle(*b);
    const uint8_t v = static_cast<uint8_t>(value);
    const uint8_t old = b->At(addr);
    b->At(addr) = v;
    // Writing the value a divider already holds keeps the lock.
    if (t >= kFpll0 && v != old && IsDividerReg(t, addr)) b->locked = false;
    if (addr == kRxRate && sc_.rxRateStuckLch >= 0 && t == 2 * sc_.rxRateStuckLch)
        b->At(addr) = static_cast<uint8_t>((v & ~kRxRateField) | sc_.rxRateStuckField);
    if (addr == kBusCtl) {
        switch (v & 3) {
        case 2: ++b->requests; break;
        case 3: ++b->releases; break;
        case 1: {
            ++b->handovers;
            const uint8_t cal = b->At(kCalReg) & (kCalAtx | kCalRx | kCalTx);
            // The hand-over still counts, but without a request bit no calibration starts.
            if (!cal) break;
            const uint32_t rxMask = fpga_.regs.Peek(kRxRecalReg), txMask = fpga_.regs.Peek(kTxRecalReg);
            for (int ch = 0; ch < 24; ++ch) {
                if ((cal & kCalRx) && (rxMask >> ch & 1)) ++rxCal[ch];
                if ((cal & kCalTx) && (txMask >> ch & 1)) ++txCal[ch];
            }
            // Receive banks and fPLLs share this request bit, so the target decides whether a PLL
            // was calibrated.
            if ((cal & kCalRx) && (t == kFpll || t == kFpll0)) ++fpllCal;
            if (cal & kCalAtx) ++atxCal;
            b->calRunning = cal;
            b->calPending = true;
            b->calDoneUs = unit_.NowUs() + kCalUs;
            break;
        }
        default: break;
        }
    } else if (addr == kCalReg) {
        // Only a rising edge starts an adaptation; writing the bit again while it is set does not
        // move the deadline.
        if ((v & kAdapt) && !(old & kAdapt)) {
            b->adaptPending = true;
            b->adaptDoneUs = unit_.NowUs() + kAdaptUs;
        }
    } else if (addr == kOdiStart) {
        if ((v & 7) == 4) {
            b->counting = false;
            b->count = 0;
        } else if ((v & 7) == 7) {
            // StartCount takes its channel from target, so a write that came through the fPLL
            // window must not start a count for another bank.
            if (t == target) StartCount(*b);
        }
    }
}

void Xcvr::StartCount(Bank& b) {
    const bool on = (b.At(kOdiPhase) & 3) == 2 && (b.At(kOdiCtl) & 3) == 2 && (b.At(kOdiCtl) & 0x78) == 0x08 &&
                    (b.At(kOdiMode) & 0xE7) == 0xC3;
    // Only receive banks, the even targets below 48, have an eye to count.
    if (!on || target >= 48 || (target & 1)) {
        b.counting = false;
        b.count = 0;
        return;
    }
    ++countsStarted;
    const int mag = b.At(kOdiPhase) >> 2 & 0x3F;
    const int phase = (b.At(kOdiCtl) & 0x04) ? mag : -mag;
    const int index = CodeIndex(b.At(kOdiVert) & 0x7F);
    const uint32_t e = EyeErrors(target / 2, phase, index);
    const bool second = b.At(kOdiMode) & 0x08;
    // Five errors split into 3 for the first count and 2 for the second, so the two add up to the
    // point's total.
    const uint32_t half = second ? e / 2 : (e + 1) / 2;
    b.count = half > kHalfMax ? kHalfMax : half;
    b.counting = true;
    b.countDoneUs = unit_.NowUs() + kCountUs;
}

// Draws from -range to range; range 3 takes the remainder by 7 and subtracts 3. Each call advances
// the seed, so adding or reordering calls changes the later taps of a run.
int Xcvr::Spread(int range) {
    // xorshift32: small, and the same sequence for a seed on every machine.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return static_cast<int>(seed_ % static_cast<uint32_t>(2 * range + 1)) - range;
}

void Xcvr::Adapt(Bank& b, int lch) {
    ++b.adaptations;
    b.adapted.fill(0);
    const int code = b.At(kDfeCount) & 0x0E;
    const int n = code == 14 ? 11 : code == 10 ? 7 : code == 2 ? 3 : 0;
    if (n == 0) return;
    // Less gain in front of the slicer leaves more for the first tap to take out.
    const double gain = (Pma(lch, 5) / 28.0 + Pma(lch, 6) / 31.0) / 2.0;
    int tap[12] = {};
    // Power-up DCG 10 and ACG 10 give a gain of about 0.34, so tap 1 is 60 - 14 = 46 before its
    // spread. Taps 2 and 3 then start from -11 and 5.
    tap[1] = std::clamp(60 - static_cast<int>(std::lround(40.0 * std::min(gain, 1.0))) + Spread(2), 20, 60);
    tap[2] = std::clamp(-tap[1] / 4 + Spread(3), -30, 30);
    tap[3] = std::clamp(tap[1] / 8 + Spread(3), -30, 30);
    for (int i = 4; i <= n; ++i) tap[i] = Spread(3);
    for (int i = 1; i <= n; ++i) {
        const int mag = tap[i] < 0 ? -tap[i] : tap[i];
        // The limits above keep each magnitude below its tap's sign bit, so the two never overlap:
        // -11 in tap 2 becomes 0x8B.
        b.adapted[i] = static_cast<uint8_t>(tap[i] < 0 ? kTapSign[i] | mag : mag);
    }
}

int Xcvr::AdaptedTap(int lch, int i) {
    Bank& b = Rx(lch);
    Settle(b);
    if (i < 1 || i > 11) return 0;
    const uint8_t v = b.adapted[i];
    // The sign bit less one masks the magnitude beneath it, so 0x8B in tap 2 comes back as -11.
    return (v & kTapSign[i]) ? -(v & (kTapSign[i] - 1)) : v;
}

// Decodes straight from the stored bytes on every call, so a changed setting affects the next eye
// point without any calibration. An unknown index gives 0.
int Xcvr::Pma(int lch, int index) {
    Bank& tx = Tx(lch);
    Bank& rx = Rx(lch);
    switch (index) {
    case 0: return Signed(tx.At(0x414), 0x1F, 0x40);
    case 1: return Signed(tx.At(0x418), 0x0F, 0x20);
    case 2: return Signed(tx.At(0x41C), 0x1F, 0x20);
    case 3: return Signed(tx.At(0x420), 0x07, 0x10);
    case 4: return tx.At(0x424) & 0x1F;
    case 5: return DcgFromCode(rx.At(0x468) | (rx.At(0x470) & 0x0F) << 8);
    // Bit 3 of 0x46C selects which of two registers supplies the gain; at power-up it is clear, so
    // 0x59C counts.
    case 6: return ((rx.At(0x46C) & 0x08) ? rx.At(0x598) : rx.At(0x59C)) >> 1 & 0x1F;
    case 7: return rx.At(0x580) >> 1 & 7;
    case 8: return rx.At(0x470) >> 5 & 7;
    case 9: return rx.At(0x46C) >> 3 & 1;
    case 10: return rx.At(0x47C) >> 4 & 3;
    case 11: return tx.At(0x430) & 7;
    case 12: return (rx.At(0x510) >> 7) * 2 + (rx.At(0x514) >> 7);
    default: return 0;
    }
}

namespace {
// Weighted distance of the settings from the best point, 0 when all four match. The power-up
// settings give about 0.37, which leaves EyeA near 17 phases and EyeB near 21.7 indexes.
double EqError(Xcvr& x, int lch) {
    return std::abs(x.Pma(lch, 0) + 8) / 31.0 * 0.6 + std::abs(x.Pma(lch, 5) - 14) / 28.0 * 0.5 +
           std::abs(x.Pma(lch, 6) - 16) / 31.0 * 0.5 + std::abs(x.Pma(lch, 7) - 3) / 7.0 * 0.3;
}
} // namespace

double Xcvr::EyeA(int lch) {
    const double a = 28.0 - 30.0 * EqError(*this, lch);
    return a > 0 ? a : 0;
}

double Xcvr::EyeB(int lch) {
    const double b = 36.0 * Pma(lch, 4) / 31.0 - 20.0 * EqError(*this, lch);
    return b > 0 ? b : 0;
}

uint32_t Xcvr::EyeErrors(int lch, int phase, int index) {
    if (lch < 0 || lch > 23 || index < 1 || index > 128) return kPointMax;
    const double a = EyeA(lch), b = EyeB(lch);
    // Treats a nearly closed eye as all errors, which also keeps the divisions below away from
    // zero.
    if (a < 0.5 || b < 0.5) return kPointMax;
    int dy = (index - EyeCentre(lch)) % 128;
    // Takes the short way round the circle: on channel 6, centre 115, index 3 is -112 away and
    // becomes 16.
    if (dy < -64) dy += 128;
    if (dy >= 64) dy -= 128;
    const double r = std::sqrt((phase / a) * (phase / a) + (dy / b) * (dy / b));
    if (r < 1.0) return 0;
    const double e = std::pow(2.0, 40.0 * (r - 1.0));
    // At r = 1.1 the result is 2^4 = 16, and near r = 1.425 it reaches the cap. Capping before the
    // cast matters because a double too large for uint32_t has no defined conversion.
    if (e >= kPointMax) return kPointMax;
    return e < 1.0 ? 1 : static_cast<uint32_t>(e);
}

} // namespace k7q::sim

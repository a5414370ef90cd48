/*
 * Registers are plain storage per device and page, except where Write spots a self-clearing reset
 * or a capture start and Read replaces the stored byte with a computed one. Computed values start
 * from the scenario: Locked gates them, Quality turns cable or drive settings into an opening, Heo
 * and Veo scale it, and RangeInUse follows from Veo. Capture freezes that opening as a matrix,
 * which Burst then hands out in pieces until the next capture rewinds it.
 */
#include "sim/lmh.h"

#include <algorithm>
#include <cmath>

namespace k7q::sim {

namespace {

constexpr int kPageCtle = 4, kPageEq = 5;

// Rate code of a signal and whether it is an SDI rate (0x2F bits 7-6 = 00) or 10G (01).
struct RateInfo {
    const char* name;
    int code;
    bool tenG;
};
constexpr RateInfo kRates[] = {{"SD", 0, false}, {"HD", 1, false}, {"3G", 2, false},
                               {"6G", 3, false}, {"12G", 4, false}, {"10G", 5, true}};

// Null for a name the table lacks, which Locked takes as no signal.
const RateInfo* RateOf(const std::string& signal) {
    for (const RateInfo& r : kRates)
        if (signal == r.name) return &r;
    return nullptr;
}

} // namespace

LmhChain::LmhChain(const LmhChainScenario& sc) : sc_(sc) {
    for (int d = 0; d < kDevices; ++d)
        for (int p = 0; p < 8; ++p) ResetPage(d, p);
}

// Leaves capture progress and the matrix alone, but on page 4 it also zeroes 0x24, so a running
// capture reads as finished at once.
void LmhChain::ResetPage(int d, int page) {
    auto& r = dev_[d].page[page];
    r.fill(0);
    if (page == kPageCtle) {
        r[0x11] = 0x20;
        r[0x2C] = 0x40;
        r[0x2D] = 0x08;
        r[0x3E] = 0x80;
    } else if (page == kPageEq) {
        r[0x30] = 0x24;
    }
}

bool LmhChain::Locked(int d) const {
    const RateInfo* rate = RateOf(sc_.dev[d].signal);
    if (!rate) return false;
    const auto& p4 = dev_[d].page[kPageCtle];
    if (p4[0x0A] & 0x0C) return false;
    return (p4[0x2F] >> 6) == (rate->tenG ? 1 : 0);
}

// 0.05 (closed) to 1 (wide open).
double LmhChain::Quality(int d) const {
    // An equaliser on 100 m gives 0.75, or 0.225 in bypass. A driver at its reset value 0x24 gives
    // 0.5 + 4/14, about 0.79, hence HEO 38 and VEO 75.
    const auto& p5 = dev_[d].page[kPageEq];
    double q;
    if (Equaliser(d)) {
        const int cable = sc_.dev[d].cableM;
        q = 1.0 - cable / 400.0;
        if ((p5[0x27] & 0x0C) == 0x0C && cable > 20) q *= 0.3; // no equalisation on a long cable
    } else {
        q = 0.5 + (p5[0x30] & 7) / 14.0 - 0.05 * (p5[0x31] & 7);
    }
    // The lower limit keeps a locked device's HEO and VEO above 0, so 0 still means unlocked.
    return std::clamp(q, 0.05, 1.0);
}

int LmhChain::Heo(int d) const {
    return Locked(d) ? static_cast<int>(std::lround(Quality(d) * 0x30)) : 0;
}

int LmhChain::Veo(int d) const {
    return Locked(d) ? static_cast<int>(std::lround(Quality(d) * 0x60)) : 0;
}

int LmhChain::RangeInUse(int d) const {
    const auto& p4 = dev_[d].page[kPageCtle];
    if (!(p4[0x2C] & 0x40)) return p4[0x11] >> 6;
    // VEO 75 is 300 mV: over the 160 mV limit of range 0, within the 320 mV of range 1.
    const int mv = Veo(d) * 4;
    for (int r = 0; r < 4; ++r)
        if (mv <= 0.8 * 200 * (r + 1)) return r;
    return 3;
}

void LmhChain::Write(int d, int reg, uint8_t v) {
    Device& dv = dev_[d];
    if (reg == 0xFF) {
        dv.pageReg = v;
        return;
    }
    const int page = dv.pageReg & 7;
    if ((page == kPageCtle || page == kPageEq) && reg == 0x00 && (v & 0x04)) {
        ResetPage(d, page);
        // Stored after the reset, which would otherwise wipe the other bits of the write.
        dv.page[page][0x00] = v & ~0x04;
        return;
    }
    if (page == 0 && reg == 0xE2 && (v & 0x01)) {
        ResetPage(d, 0);
        dv.page[0][0xE2] = v & ~0x01;
        return;
    }
    if (page == kPageCtle && reg == 0x24) {
        // Only a change from 0 to 1 starts a capture; writing the bit again while it is set
        // neither restarts nor counts one.
        const bool start = (v & 0x01) && !(dv.page[page][0x24] & 0x01);
        dv.page[page][0x24] = v;
        if (start) Capture(d);
        return;
    }
    dv.page[page][reg] = v;
}

uint8_t LmhChain::Read(int d, int reg) {
    Device& dv = dev_[d];
    if (reg == 0xFF) return static_cast<uint8_t>(dv.pageReg);
    const int page = dv.pageReg & 7;
    const auto& r = dv.page[page];
    if (page == kPageCtle) {
        switch (reg) {
        case 0x02: {
            const int sel = r[0x0C] >> 4;
            if (sel == 0) return Locked(d) ? 0x18 : 0x00;
            // Locked is true only for a signal that RateOf finds, so the pointer is not null here.
            if (sel == 3) return Locked(d) ? static_cast<uint8_t>(RateOf(sc_.dev[d].signal)->code << 3) : 0;
            return 0;
        }
        case 0x24:
            if (!(r[0x24] & 0x01)) return r[0x24];
            // captureStuck counts devices from 1, so 0 matches none.
            if (sc_.captureStuck == d + 1) return r[0x24];
            // Reads change state here: with busyReads at 2, two reads return the bit set and the
            // third clears it.
            if (dv.busyReads > 0) {
                --dv.busyReads;
                return r[0x24];
            }
            dv.page[page][0x24] &= ~0x01;
            return dv.page[page][0x24];
        case 0x27: return static_cast<uint8_t>(Heo(d));
        case 0x28: return static_cast<uint8_t>(Veo(d));
        case 0x29: return static_cast<uint8_t>((r[0x29] & 0x9F) | RangeInUse(d) << 5);
        case 0x52:
            return Locked(d) && Equaliser(d) ? static_cast<uint8_t>(std::min(0xFF, 0x10 + sc_.dev[d].cableM / 2)) : 0;
        default: break;
        }
    }
    if (page == kPageEq && reg == 0x25)
        return Equaliser(d) ? static_cast<uint8_t>(std::min(63, sc_.dev[d].cableM / 5)) : 0;
    return r[reg];
}

void LmhChain::Capture(int d) {
    Device& dv = dev_[d];
    ++captures;
    dv.busyReads = 2;
    dv.nextRow = 0;
    // An unlocked device keeps this fill as its result.
    dv.matrix.assign(64 * 64, 0xFFFF);
    if (!Locked(d)) return;
    // Half the opening, in matrix steps, with a floor of 1 so that the divisions below stay
    // bounded. HEO 38 gives 19 phases; VEO 75 in the 400 mV range gives 300 / 400 * 32 = 24
    // levels.
    const double halfPhases = std::max(1.0, Heo(d) / 2.0);
    const double fullMv = 200.0 * (RangeInUse(d) + 1);
    const double halfLevels = std::max(1.0, Veo(d) * 4 / fullMv * 64 / 2);
    // A row per phase, a count per vertical offset within it.
    for (int phase = 0; phase < 64; ++phase) {
        for (int level = 0; level < 64; ++level) {
            // The centre 31.5 lies between steps 31 and 32, which keeps the ellipse symmetrical. n
            // is 1 on its edge.
            const double x = (phase - 31.5) / halfPhases, y = (level - 31.5) / halfLevels;
            const double n = x * x + y * y;
            dv.matrix[phase * 64 + level] =
                n < 1 ? 0 : static_cast<uint16_t>(std::min(65535.0, 1 + (n - 1) * 2000));
        }
    }
}

std::vector<uint8_t> LmhChain::Burst(int d) {
    Device& dv = dev_[d];
    std::vector<uint8_t> out;
    out.reserve(kBurstRows * 64 * 2);
    for (int i = 0; i < kBurstRows * 64; ++i) {
        const int row = dv.nextRow + i / 64, col = i % 64;
        // Rows past the end and a device never captured both give zeros, so a burst is always 512
        // bytes long.
        const uint16_t v = row < 64 && !dv.matrix.empty() ? dv.matrix[row * 64 + col] : 0;
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    dv.nextRow += kBurstRows;
    return out;
}

} // namespace k7q::sim

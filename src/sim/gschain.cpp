/*
 * Simulates four chained chips addressed by unit number, with sparse register storage in which a
 * missing entry reads 0. Exchange() cuts the bytes into frames, and Frame() routes each one to
 * unit numbering, a broadcast or a single chip. Status words are computed at read time from the
 * input lock and the stop bit rather than stored. Eye() reads the same registers to size the
 * opening it draws.
 */
#include "sim/gschain.h"

#include <algorithm>
#include <cstdlib>

namespace k7q::sim {

namespace {
constexpr int kFrameBytes = 6;
constexpr int kUnitClear = 0x4000;
constexpr int kResetAddr = 0x7F;
constexpr int kResetData = 0xAD00;
constexpr int kFwLow = 0x81;
constexpr int kStatusLow = 0x86;
constexpr int kStatusWords = 3;
constexpr int kNoChip = 0xFFFF;
constexpr int kEyeCentreRow = 32;
constexpr int kEyeStep = 40;     // count rise per cell past the opening's edge
constexpr int kSetupPenalty = 4; // columns and rows a set-up register at its default costs
} // namespace

// The chip kinds and the map must be settled before Reset(), because the default firmware word
// depends on the kind and the storage keys on the map.
GsChain::GsChain(const GsChainScenario& sc, int boardType, int variant) : sc_(sc), blockMap_((variant >> 5) == 0) {
    static const bool kOrder[kChips] = {true, false, true, false};
    static const bool kOrder40[kChips] = {false, false, true, true};
    for (int p = 0; p < kChips; ++p) chips[p].eq = boardType == 40 ? kOrder40[p] : kOrder[p];
    Reset();
}

void GsChain::Defaults(Chip& c) {
    c.regs.clear();
    const int* fw = sc_.oddFirmware ? kOddFwWords : kFwWords;
    // Cable drivers differ in bit 12: 0x020E becomes 0x120E.
    c.regs[MapAddr(kFwLow)] = static_cast<uint16_t>(fw[0] | (c.eq ? 0 : 0x1000));
    c.regs[MapAddr(kFwLow + 1)] = static_cast<uint16_t>(fw[1]);
    for (int k = 0; k < 3; ++k) c.regs[MapAddr(kSetupAddr[k])] = static_cast<uint16_t>(kSetupDefault[k]);
}

void GsChain::Reset() {
    int next = 1;
    for (int p = 0; p < kChips; ++p) {
        Defaults(chips[p]);
        // With the chip at position 1 dead, the units in chain order are 1, 0, 2, 3.
        chips[p].unit = p == sc_.deadChip ? 0 : next++;
    }
}

int GsChain::ChipAt(int unit) const {
    // The dead chip sits at unit 0 and has to be skipped by position, or it would answer accesses
    // to unit 0.
    for (int p = 0; p < kChips; ++p)
        if (p != sc_.deadChip && chips[p].unit == unit) return p;
    return -1;
}

bool GsChain::ReadOnly(int addr) const {
    for (int k = 0; k < 2; ++k)
        if (addr == MapAddr(kFwLow + k)) return true;
    for (int k = 0; k < kStatusWords; ++k)
        if (addr == MapAddr(kStatusLow + k)) return true;
    return false;
}

int GsChain::StatusWord(int pos, int k) const {
    // Reg() comes back here only for status words, and the stop register is not one, so the
    // recursion ends.
    const bool running = !(Reg(pos, kStopReg) & 1);
    if (!running || !Locked(pos)) return 0;
    static const int kLockedWords[kStatusWords] = {0x0003, 0x0004, 0x00FF}; // lock and carrier, rate, signal
    return kLockedWords[k];
}

int GsChain::Reg(int pos, int low) const {
    const int addr = MapAddr(low);
    for (int k = 0; k < kStatusWords; ++k)
        if (low == kStatusLow + k) return StatusWord(pos, k);
    auto it = chips[pos].regs.find(addr);
    return it == chips[pos].regs.end() ? 0 : it->second;
}

// One frame; the data clocked back.
int GsChain::Frame(uint32_t cmd, int data) {
    ++frames;
    // Bits 27-23 hold the unit and bits 22-0 the address: 0x80800081 reads address 0x81 of unit 1.
    const bool read = cmd >> 31 & 1;
    const bool flag30 = cmd >> 30 & 1;
    const int unit = cmd >> 23 & 0x1F;
    const int addr = static_cast<int>(cmd & 0x7FFFFF);
    auto access = [&](int pos) {
        Chip& c = chips[pos];
        int old = 0;
        bool status = false;
        for (int k = 0; k < kStatusWords; ++k)
            if (addr == MapAddr(kStatusLow + k)) {
                old = StatusWord(pos, k);
                status = true;
            }
        if (!status) {
            auto it = c.regs.find(addr);
            old = it == c.regs.end() ? 0 : it->second;
        }
        // A write to a read-only register is dropped, yet its current value is still clocked back.
        if (!read && !ReadOnly(addr)) c.regs[addr] = static_cast<uint16_t>(data);
        return old;
    };
    if (unit == 0 && !read && !flag30 && addr == 0) {
        if (data == kUnitClear) {
            for (Chip& c : chips) c.unit = 0;
            return 0;
        }
        // After a clear, writing 1, 2, 3, 4 numbers the chips in chain order. Writing 0 leaves its
        // chip first in line for the next number.
        for (int p = 0; p < kChips; ++p)
            if (p != sc_.deadChip && chips[p].unit == 0) {
                chips[p].unit = data & 0x1F;
                break;
            }
        return 0;
    }
    // Unlike Reset(), the broadcast reset leaves the chips unnumbered, so numbering must follow
    // before they can be told apart. Other broadcasts return the old value of the first live chip.
    if (unit == 0 && flag30 && !read) {
        int first = -1;
        for (int p = 0; p < kChips; ++p) {
            if (p == sc_.deadChip) continue;
            if (addr == kResetAddr && data == kResetData) {
                Defaults(chips[p]);
                chips[p].unit = 0;
                if (first < 0) first = 0;
                continue;
            }
            const int old = access(p);
            if (first < 0) first = old;
        }
        return first < 0 ? kNoChip : first;
    }
    const int pos = ChipAt(unit);
    return pos < 0 ? kNoChip : access(pos);
}

std::vector<uint8_t> GsChain::Exchange(const std::vector<uint8_t>& tx) {
    std::vector<uint8_t> rx(tx);
    // Trailing bytes short of a whole frame are echoed back unprocessed.
    for (size_t f = 0; f + kFrameBytes <= tx.size(); f += kFrameBytes) {
        const uint32_t cmd = static_cast<uint32_t>(tx[f]) << 24 | tx[f + 1] << 16 | tx[f + 2] << 8 | tx[f + 3];
        const int v = Frame(cmd, tx[f + 4] << 8 | tx[f + 5]);
        rx[f + 4] = static_cast<uint8_t>(v >> 8);
        rx[f + 5] = static_cast<uint8_t>(v & 0xFF);
        if (sc_.flipEcho) rx[f + 1] ^= 0x01;
        if (sc_.flipData) rx[f + 5] ^= 0x01;
    }
    return rx;
}

std::vector<uint8_t> GsChain::Eye(int unit) const {
    const int pos = ChipAt(unit);
    if (pos < 0 || !Locked(pos) || (Reg(pos, kStopReg) & 1)) return {0xFF, 0xFF};
    int untuned = 0;
    for (int k = 0; k < 3; ++k) {
        const int v = Reg(pos, kSetupAddr[k]);
        untuned += v == kSetupTuned[k] || v == kSetupProd[k] ? 0 : 1;
    }
    // A scenario width of 20 with all three set-up registers at their defaults leaves 20 - 12 = 8.
    const int half = std::max(0, sc_.eyeWidth - kSetupPenalty * untuned);
    std::vector<uint8_t> data;
    data.reserve(kEyeBytes);
    for (int c = 31; c >= -31; --c)
        for (int r = 0; r < 64; ++r) {
            // Rows and columns beyond the half-opening count up towards the edges.
            const int over = std::max(std::abs(c) - half, std::abs(r - kEyeCentreRow) - half);
            // With a half-opening of 8, column 10 on the centre row is 2 past the edge and reads
            // 80; from 7 past the edge the value holds at 255.
            data.push_back(static_cast<uint8_t>(over <= 0 ? 0 : std::min(255, over * kEyeStep)));
        }
    const int total = sc_.eyeBytes < 0 ? kEyeBytes : sc_.eyeBytes;
    std::vector<uint8_t> out;
    for (int sent = 0; sent < total;) {
        const int n = std::min(kMaxBlock, total - sent);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n & 0xFF));
        // The normal 4032 bytes go out as blocks of 1024, 1024, 1024 and 960; a longer stream
        // repeats the image from its start.
        for (int i = 0; i < n; ++i) out.push_back(data[(sent + i) % kEyeBytes]);
        sent += n;
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

} // namespace k7q::sim

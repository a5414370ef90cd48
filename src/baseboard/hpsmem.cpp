/*
 * Moves data between the module processor's memory and buffers, as single 32-bit words or as bus
 * block reads, and builds the picture reader and the memory editor on top. Hps_RdPict fills the
 * global picture planes line by line through Hps_RdBurst, while the editor gets the word functions
 * as callbacks. Counts are checked against the buffer before the first access, and a failed access
 * ends the transfer and is passed up as false.
 */
#include "baseboard/hpsmem.h"

#include "baseboard/memedit.h"
#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"

#include <array>

namespace k7q {

namespace {

constexpr int kBurstMax = 256;      // the most one bus block read returns
constexpr int kBusMode32Hps = 6;    // 32-bit accesses, bit 2: the processor's space

// The sign is tested before the cast, because a negative count would turn into a huge unsigned
// one.
bool CountFits(const char* who, int count, size_t room) {
    if (count >= 0 && static_cast<size_t>(count) <= room) return true;
    ErrMsg(std::string(who) + " - Invalid byte count: " + DecStr(count));
    return false;
}

// Chroma lines 0 .. hl-1 of the buffer at base go to plane lines 2i and 2i + 1.
// False when a line could not be read.
template <class Plane> bool ReadChroma(Plane& plane, int hp, int hl, uint32_t base, int interpolate,
                                       std::span<int> line) {
    // Hps_RdBurst moves this address on by hp each time, so line i is taken from base + i * hp.
    uint32_t a = base;
    for (int i = 0; i < hl; ++i) {
        if (!Hps_RdBurst(a, hp, line)) return false;
        // The factor 4 takes an 8-bit sample to the 10-bit scale, for example 200 to 800.
        for (int s = 0; s < hp; ++s) plane[2 * i][s] = plane[2 * i + 1][s] = static_cast<int16_t>(line[s] * 4);
    }
    if (interpolate != 1) return true;
    for (int i = 0; i + 1 < hl; ++i) {
        for (int s = 0; s < hp; ++s) {
            const int a8 = plane[2 * i + 1][s] / 4;
            const int b8 = plane[2 * i + 2][s] / 4;
            plane[2 * i + 1][s] = static_cast<int16_t>((3 * a8 + b8 + 2) / 4 * 4);
            plane[2 * i + 2][s] = static_cast<int16_t>((a8 + 3 * b8 + 2) / 4 * 4);
        }
    }
    return true;
}

} // namespace

bool Hps_RdBytes(int count, uint32_t address, std::span<int> bytes) {
    if (!CountFits("Hps_RdBytes", count, bytes.size())) return false;
    // A count of 10 moves two words and leaves entries 8 and 9 alone.
    for (int j = 0; j < count / 4; ++j) {
        uint32_t v = 0;
        if (!VRd32Lw(address + static_cast<uint32_t>(4 * j), v)) return false;
        UnpackBytes(v, bytes[4 * j], bytes[4 * j + 1], bytes[4 * j + 2], bytes[4 * j + 3]);
    }
    return true;
}

bool Hps_WrBytes(int count, uint32_t address, std::span<const int> bytes) {
    if (!CountFits("Hps_WrBytes", count, bytes.size())) return false;
    for (int j = 0; j < count / 4; ++j) {
        uint32_t v = 0;
        PackBytes(v, bytes[4 * j], bytes[4 * j + 1], bytes[4 * j + 2], bytes[4 * j + 3]);
        VWr32Lw(address + static_cast<uint32_t>(4 * j), v);
        // Words before the failed one have already been written and stay so.
        if (!gDprStatus.Ok()) return false;
    }
    return true;
}

// Splits the read into blocks: 600 bytes go as 256, 256 and 88, landing at buffer positions 0, 256
// and 512. After a failure the caller's address stands at the start of the block that failed.
bool Hps_RdBurst(uint32_t& address, int count, std::span<int> buffer) {
    if (!CountFits("Hps_RdBurst", count, buffer.size())) return false;
    int pos = 0;
    while (count > 0) {
        const int chunk = count < kBurstMax ? count : kBurstMax;
        if (!VRdBus(static_cast<int>(address), kBusMode32Hps, chunk, 4, buffer, pos)) return false;
        pos += chunk;
        address += static_cast<uint32_t>(chunk);
        count -= chunk;
    }
    return true;
}

bool Hps_RdPict(int npix, int nlines, uint32_t address, int interpolate) {
    const int maxLines = static_cast<int>(gPicY.size());
    // Planes without lines give limits of 0, so any size but 0 x 0 is refused.
    const int maxPix = static_cast<int>(gPicY.empty() ? 0 : gPicY[0].size());
    if (npix < 0 || npix > maxPix || nlines < 0 || nlines > maxLines) {
        ErrMsg("Hps_RdPict - Invalid picture size: " + DecStr(npix) + " x " + DecStr(nlines));
        return false;
    }
    // One line buffer serves luma and chroma in turn. A line longer than its 960 entries is
    // refused by Hps_RdBurst.
    static std::array<int, 960> line{};
    // The copy moves with the reads, while address stays at the picture's start for the chroma
    // offsets below.
    uint32_t a = address;
    for (int i = 0; i < nlines; ++i) {
        if (!Hps_RdBurst(a, npix, line)) return false;
        for (int s = 0; s < npix; ++s) gPicY[i][s] = static_cast<int16_t>(line[s] * 4);
    }
    return ReadChroma(gPicCb, npix / 2, nlines / 2, address + kLrCbOffset, interpolate, line) &&
           ReadChroma(gPicCr, npix / 2, nlines / 2, address + kLrCrOffset, interpolate, line);
}

void Hps_MemEdit(uint32_t start, uint32_t low, uint32_t high, int& module) {
    MemView v;
    v.read = [](int count, uint32_t address, std::span<int> bytes) { return Hps_RdBytes(count, address, bytes); };
    v.write = [](int count, uint32_t address, std::span<const int> bytes) {
        // A count of 10 writes 8 bytes as whole words and merges the last 2 into the word at
        // address + 8. With a count below 4 the first write moves nothing and succeeds.
        const int whole = count / 4 * 4;
        if (!Hps_WrBytes(whole, address, bytes)) return false;
        if (count > whole) {
            // A short tail goes in by its word, the rest of that word kept as it was: a word
            // that could not be read is not written.
            std::array<int, 4> word{};
            if (!Hps_RdBytes(4, address + static_cast<uint32_t>(whole), word)) return false;
            for (int i = whole; i < count; ++i) word[i - whole] = bytes[i];
            return Hps_WrBytes(4, address + static_cast<uint32_t>(whole), word);
        }
        return true;
    };
    v.start = start;
    v.low = low;
    v.high = high;
    v.bigStep = 0x100000;
    v.midStep = 0x10000;
    v.smallStep = 0x1000;
    v.wordView = true;
    v.mbDigits = 4;
    v.moduleCol = 37;
    v.moduleLabel = "<M> Module (1-6): ";
    v.moduleText = [] { return CurModText(); };
    v.startKey = true;
    v.elevenFill = true;
    // Steps to the next slot and goes from gMaxMod back to 0; with no slot selected (-1) it starts
    // at 0.
    v.nextModule = [] {
        int m = gCurMod + 1;
        if (m > gMaxMod) m = 0;
        VSelMod(m);
    };
    v.saveTitle = "Save HPS data to file";
    v.loadTitle = "Load HPS MEM with data from file";
    v.help = "HPS.hlp";
    MemEdit(v, module);
}

} // namespace k7q

/*
 * Hooks a module's buffer registers and runs them as a small state machine over a map of blocks. A
 * set-up write picks selector and field, a position write picks row and column, and data writes
 * then fill that block. Filling and analyser read-out exclude each other: arming closes the open
 * block, and positioning ends the read-out.
 */
#include "sim/vidbuf.h"

#include "sim/modfpga.h"

namespace k7q::sim {

namespace {
constexpr uint32_t kOpenFrom = 4, kOpenTo = 5;
constexpr uint32_t kArm1 = 0xC0, kArm2 = 0x40, kClear1 = 4, kClear2 = 0;
constexpr int kWords = 256;
} // namespace

VidBuf::VidBuf(ModFpga& fpga, const ModuleScenario& sc) : flags(sc.vidBufErrFlags), fpga_(fpga) {
    RegSpace& r = fpga_.regs;
    for (uint32_t base : {kAllBlock, kChBlock, kChBlock + kChStep, kChBlock + 2 * kChStep, kChBlock + 3 * kChStep})
        r.AddHandler(base, base + 3, nullptr,
                     [this, base](uint32_t a, uint32_t v, int w) { SetUpWrite(base, a, v, w); });
    r.AddHandler(
        kData, kData + 3, [this](uint32_t a, int) { return a == kData ? DataRead() : 0u; },
        [this](uint32_t a, uint32_t v, int w) {
            fpga_.regs.Poke(a, v, w);
            if (a == kData) DataWrite(v);
        });
    r.AddHandler(
        kPos, kPos + 3,
        [this](uint32_t a, int) -> uint32_t {
            if (a != kPos) return 0;
            // Closing first lets a short block show in this very read; later data writes are
            // dropped until a new position.
            CloseBlock();
            return static_cast<uint32_t>(flags) & 0xFF;
        },
        [this](uint32_t a, uint32_t v, int w) {
            fpga_.regs.Poke(a, v, w);
            if (a == kPos && w == 4) PosWrite(v);
        });
}

VidBuf::Block VidBuf::At(uint32_t sel, int fld, int row, int col) const {
    const auto it = blocks.find({sel, fld, row, col});
    return it == blocks.end() ? Block{} : it->second;
}

void VidBuf::SetUpWrite(uint32_t base, uint32_t a, uint32_t v, int w) {
    // Taken before the store, since opening is the step from 4 to 5 and not the value 5.
    const uint32_t before = fpga_.regs.Peek(base);
    fpga_.regs.Poke(a, v, w);
    if (base == kAllBlock && a == base) {
        if (ctrlWrites.size() >= 256) ctrlWrites.erase(ctrlWrites.begin());
        ctrlWrites.push_back(v);
    }
    if (a != base || before != kOpenFrom || v != kOpenTo) return;
    CloseBlock();
    // Sampled only here, so both words must be written before the 5.
    selector = fpga_.regs.Peek(base + 4);
    field = static_cast<int>(fpga_.regs.Peek(base + 8) >> 8 & 1);
}

void VidBuf::CloseBlock() {
    // A block positioned but given no words counts as wrong too.
    if (positioned && words != kWords) flags |= kFlagCount;
    positioned = false;
    words = 0;
}

void VidBuf::PosWrite(uint32_t v) {
    const uint32_t before = lastPos_;
    lastPos_ = v;
    CloseBlock();
    if ((v & 0xFF) != 0) {
        if (before == kArm1 && v == kArm2) {
            const uint32_t rowWord = fpga_.regs.Peek(kAllRow);
            readKey = {fpga_.regs.Peek(kChBlock + 4), static_cast<int>(rowWord >> 8 & 1),
                       static_cast<int>(rowWord & 0xFF), 0};
            reading = true;
            readIndex = 0;
        }
        return;
    }
    // The 4 went through the branch above and only left its trace in lastPos_. A 0 after any other
    // word positions at row 0, column 0.
    if (before == kClear1 && v == kClear2) {
        flags = 0;
        return;
    }
    reading = false;
    positioned = true;
    // For example 0x00030200 is row 2, column 3.
    current = {selector, field, static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v >> 16)};
}

void VidBuf::DataWrite(uint32_t v) {
    if (!positioned) return;
    if (words < kWords) {
        // A new block starts zeroed, so words never reached read 0; refilling a known block does
        // not count again.
        auto [it, fresh] = blocks.try_emplace(current);
        if (fresh) ++blocksWritten;
        it->second[words] = v;
    }
    // Counts past 256 as well, so that CloseBlock sees an overrun.
    ++words;
}

uint32_t VidBuf::DataRead() {
    if (!reading) return 0;
    auto [sel, fld, row, col] = readKey;
    // Index 300 is word 44 of column 1; missing blocks read 0 but still use up their 256 reads.
    const auto it = blocks.find({sel, fld, row, static_cast<int>(readIndex / kWords)});
    const uint32_t v = it == blocks.end() ? 0 : it->second[readIndex % kWords];
    ++readIndex;
    return v;
}

} // namespace k7q::sim

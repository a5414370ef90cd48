/*
 * Serves link-counter rows whose counts are not ticked but worked out from unit time since the
 * last clear. A write latches a row's word and restarts its count, while reads return only the
 * latched word, so a row reads 0 until its first latch.
 */
#include "sim/lnkcnt.h"

#include "sim/modfpga.h"
#include "sim/unit.h"

namespace k7q::sim {

LinkCounters::LinkCounters(const Unit& unit, ModFpga& fpga, const ModuleScenario& sc)
    : unit_(unit), hpsSc_(sc.hpsRows), blockSc_(sc.blockRows) {
    RegSpace& regs = fpga.regs;
    for (int i = 0; i < 4; ++i) {
        fpga.hps.AddHandler(
            kHpsRows[i], kHpsRows[i] + 3, [this, i](uint32_t, int) { return hps[i].latched; },
            [this, i](uint32_t, uint32_t, int) { Latch(hps[i], hpsSc_[i]); });
        const uint32_t blockRow = kBlockRows + 4 * static_cast<uint32_t>(i);
        regs.AddHandler(
            blockRow, blockRow + 3, [this, i](uint32_t, int) { return blocks[i].latched; },
            [](uint32_t, uint32_t, int) {});
    }
    regs.AddHandler(kBlockLatch, kBlockLatch + 3, nullptr, [this, &regs](uint32_t a, uint32_t v, int w) {
        regs.Poke(a, v, w);
        for (int i = 0; i < 4; ++i) Latch(blocks[i], blockSc_[i]);
    });
}

int LinkCounters::Crc(const Row& row, const LinkRowScenario& sc) const {
    // At 50 errors per second, 2 s gives 100; 3 s gives 150, held at 127 so it cannot spill into
    // the flag bits.
    const uint64_t n = (unit_.NowUs() - row.sinceUs) * static_cast<uint64_t>(sc.crcPerS) / 1000000;
    return n > 127 ? 127 : static_cast<int>(n);
}

uint32_t LinkCounters::Word(Row& row, const LinkRowScenario& sc) {
    const uint32_t crc = static_cast<uint32_t>(Crc(row, sc));
    const uint32_t err = sc.errorFlag ? 1 : 0, vid = sc.noVideo ? 0 : 1;
    return crc | err << 7 | vid << 8;
}

void LinkCounters::Latch(Row& row, const LinkRowScenario& sc) {
    // Taken before sinceUs moves, or the count would be 0.
    row.latched = Word(row, sc);
    row.sinceUs = unit_.NowUs();
    ++row.clears;
}

} // namespace k7q::sim

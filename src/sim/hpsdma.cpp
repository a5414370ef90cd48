/*
 * Copies data between HPS and FPGA memory by descriptor chains, started by writing a table
 * address, and offers a burst window that stores each data word in HPS memory at once. Starting a
 * chain only sets its due time; Advance() moves the bytes and sets the interrupt bit once the unit
 * clock reaches it. Interrupt accesses, chain() and Start() call Advance() first so that they work
 * on current state.
 */
#include "sim/hpsdma.h"

#include "sim/modfpga.h"
#include "sim/unit.h"

namespace k7q::sim {

namespace {
constexpr uint32_t kLast = 0x80000000u, kCountMask = 0xFFFFFF, kBurstOn = 0x80000000u;
} // namespace

HpsDma::HpsDma(const Unit& unit, ModFpga& fpga, const DmaScenario& sc) : unit_(unit), fpga_(fpga), sc_(sc) {
    RegSpace& r = fpga_.regs;
    r.AddHandler(kBurstAddr, kBurstData + 3, nullptr, [this, &r](uint32_t a, uint32_t v, int w) {
        r.Poke(a, v, w);
        if (w != 4) return;
        if (a == kBurstAddr) {
            burstNext = v;
            const uint32_t ctl = r.Peek(kBurstCtl);
            burstLeft = (ctl & kBurstOn) ? (ctl & kCountMask) + 1 : 0;
        } else if (a == kBurstCtl) {
            // A count field of 0x0F means 16 bytes, so four data words pass and a fifth stays in
            // the register only.
            burstLeft = (v & kBurstOn) ? (v & kCountMask) + 1 : 0;
        } else if (a == kBurstData && burstLeft >= 4 && (r.Peek(kBurstCtl) & kBurstOn)) {
            fpga_.hps.Write(burstNext, v, 4);
            burstNext += 4;
            burstLeft -= 4;
            ++burstWords;
        }
    });
    r.AddHandler(kToHps, kFromHps + 3, nullptr, [this, &r](uint32_t a, uint32_t v, int w) {
        r.Poke(a, v, w);
        if (w == 4 && (a == kToHps || a == kFromHps)) Start(a == kToHps ? 0 : 1, v);
    });
    r.AddHandler(
        kIrq, kIrq + 3, [this](uint32_t a, int) { return a == kIrq ? Irq() : 0u; },
        [this](uint32_t a, uint32_t v, int) {
            // Finishing due chains first lets this write clear their bits too; otherwise they
            // would appear just after it.
            Advance();
            if (a == kIrq) irq_ &= ~v;
        });
}

const HpsDma::Chain& HpsDma::chain(int dir) {
    Advance();
    return chains_.at(dir);
}

uint32_t HpsDma::Irq() {
    Advance();
    return irq_;
}

uint32_t HpsDma::ChainBytes(uint32_t table) {
    uint32_t bytes = 0;
    for (int d = 0; d < kMaxDescriptors; ++d) {
        const uint32_t ctl = fpga_.hps.Read(table + 16 * static_cast<uint32_t>(d) + 4, 4);
        bytes += (ctl & kCountMask) + 1;
        if (ctl & kLast) break;
    }
    return bytes;
}

void HpsDma::Start(int dir, uint32_t table) {
    // A chain of this direction that is already due must deliver its data before its state is
    // overwritten; one still running is replaced and its data never moves.
    Advance();
    Chain& c = chains_[dir];
    c.running = !sc_.hpsNeverDone;
    c.table = table;
    c.doneUs = unit_.NowUs() + ChainBytes(table) / kBytesPerUs;
}

// The descriptors are read again at completion, so the table and source data must stay in place
// until then.
void HpsDma::Move(int dir, uint32_t table) {
    for (int d = 0; d < kMaxDescriptors; ++d) {
        const uint32_t at = table + 16 * static_cast<uint32_t>(d);
        const uint32_t fpgaAddr = fpga_.hps.Read(at, 4);
        const uint32_t ctl = fpga_.hps.Read(at + 4, 4);
        const uint32_t hpsAddr = fpga_.hps.Read(at + 8, 4);
        const uint32_t n = (ctl & kCountMask) + 1;
        for (uint32_t i = 0; i < n; i += 4) {
            const uint32_t m = (fpgaAddr + i) & ModFpga::kMemLast;
            if (dir == 1)
                fpga_.mem.Write(m, fpga_.hps.Read(hpsAddr + i, 4), 4);
            else
                fpga_.hps.Write(hpsAddr + i, fpga_.mem.Read(m, 4), 4);
        }
        if (ctl & kLast) break;
    }
}

void HpsDma::Advance() {
    for (int dir = 0; dir < 2; ++dir) {
        Chain& c = chains_[dir];
        if (!c.running || unit_.NowUs() < c.doneUs) continue;
        c.running = false;
        ++c.runs;
        Move(dir, c.table);
        // Set after the copy, so whoever sees the bit finds the data in place.
        irq_ |= 1u << dir;
    }
}

} // namespace k7q::sim

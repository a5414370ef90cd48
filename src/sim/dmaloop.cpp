/*
 * Simulates two network cores, each with a DMA block, one of which loops its packets back into
 * receive buffers. Core writes set the loaded and address-answered states that a send needs; block
 * writes describe buffers and start packets, which wait in a list until their due time. Time moves
 * only when something calls Advance, which the register accesses and pair() do first, so state is
 * current before it is used. Show then copies counts, interrupt bits and buffer room back into
 * register storage.
 */
#include "sim/dmaloop.h"

#include "sim/modfpga.h"
#include "sim/unit.h"

#include <algorithm>

namespace k7q::sim {

namespace {
constexpr uint32_t kCoreSpan = 0x40;
constexpr uint32_t kOwnIp = 0x00, kDest = 0x10, kStream = 0x14, kReceived = 0x18, kCtl = 0x20, kStatus = 0x3C;
constexpr uint32_t kCtlLoading = 135, kCtlLoaded = 0x200, kCtlClear = 0x400;
constexpr uint32_t kSlotStep = 0x40, kControl = 0x10, kTxCount = 0x34, kIrq = 0x38;
constexpr uint32_t kBufId = 0x200, kBufCtl = 0x204, kBufAddr = 0x208, kBufSize = 0x20C, kRoom = 0x210;
// The proxy block has no buffers: its range ends where the loop block's begins.
constexpr uint32_t kBlockLast = 0x21F, kProxyLast = 0x1FF;
constexpr uint32_t kRoomIds[4] = {10, 23, 54, 76};
constexpr uint32_t kSend = 0x80000000u, kRxErr = 1u << 24;
// As a due time this is never reached by the clock, so the request stays pending.
constexpr uint64_t kNever = ~uint64_t{0};
} // namespace

DmaLoop::DmaLoop(const Unit& unit, ModFpga& fpga, const DmaScenario& sc)
    : unit_(unit), regs_(fpga.regs), sc_(sc),
      pairs_{Pair{kLoopCore, kLoopBlock, kLoopIp, true}, Pair{kProxyCore, kProxyBlock, kProxyIp, false}} {
    for (Pair& p : pairs_) {
        // The handlers keep this pointer and the object's own address, so the DmaLoop must stay in
        // place while the register space can call them.
        Pair* pp = &p;
        regs_.AddHandler(
            p.coreBase, p.coreBase + kCoreSpan - 1,
            [this, pp](uint32_t a, int) { return CoreRead(*pp, (a - pp->coreBase) & ~3u); },
            [this, pp](uint32_t a, uint32_t v, int) { CoreWrite(*pp, (a - pp->coreBase) & ~3u, v); });
        // The first slot's count and the status word: reading them brings the block up to date.
        regs_.AddHandler(
            p.blockBase + kTxCount, p.blockBase + kIrq + 3,
            [this, pp](uint32_t a, int w) {
                Advance(*pp);
                return regs_.Peek(a, w);
            },
            nullptr);
        regs_.Watch(p.blockBase, p.blockBase + (p.loops ? kBlockLast : kProxyLast), [this, pp](uint32_t a, uint32_t v, int w) {
            // Only aligned full-word writes act on the block; narrower ones have no effect on the
            // pair's state.
            if (w == 4 && (a & 3) == 0) BlockWrite(*pp, a - pp->blockBase, v);
        });
    }
}

DmaLoop::Pair& DmaLoop::pair(int i) {
    Pair& p = pairs_.at(i);
    Advance(p);
    return p;
}

uint32_t DmaLoop::Room(const Pair& p, uint32_t id) const {
    uint32_t room = 0;
    for (const Buffer& b : p.buffers)
        if (b.id == id) room += b.room;
    return room;
}

// ---- Core ------------------------------------------------------------------------------------

uint32_t DmaLoop::CoreRead(Pair& p, uint32_t off) {
    Advance(p);
    // Has to come before the range test below, which would otherwise return 0 for this offset.
    if (off == kReceived) return p.received;
    if (off >= 0x0C && off <= 0x1C) return 0;
    if (off == kStatus) return 0x01u | (p.pending ? 0x10u : 0u);
    return p.latch[off >> 2];
}

void DmaLoop::CoreWrite(Pair& p, uint32_t off, uint32_t v) {
    Advance(p);
    p.latch[off >> 2] = v;
    switch (off) {
    case kCtl:
        // The tests are independent: 0x600 both clears the received count and marks the core
        // loaded.
        if (v & kCtlClear) p.received = 0;
        if (v == kCtlLoading) p.loaded = false;
        if (v & kCtlLoaded) p.loaded = true;
        break;
    case kDest:
        // A new destination needs a new request, so sends are dropped until it is answered.
        p.answered = false;
        break;
    case kStream:
        ++p.arpRequests;
        if (p.answered || p.pending) break;
        p.pending = true;
        // Only the pair's own address gets an answer, after kArpAnswerUs.
        p.answerUs = p.latch[kDest >> 2] == p.ownIp ? unit_.NowUs() + kArpAnswerUs : kNever;
        break;
    default:
        break;
    }
}

// ---- Block -----------------------------------------------------------------------------------

void DmaLoop::BlockWrite(Pair& p, uint32_t off, uint32_t v) {
    Advance(p);
    const uint32_t slot = off / kSlotStep;
    if (off == kIrq) {
        // Ones clear; the write itself left its value in storage.
        p.irq &= ~v;
    } else if (off == kBufId) {
        p.bufId = v;
    } else if (off == kBufAddr) {
        p.bufAddr = v;
    } else if (off == kBufSize) {
        // The size write is what adds the buffer, so id and address must be written before it. Its
        // room starts at the full size.
        p.buffers.push_back({p.bufId, p.bufAddr, v, v});
    } else if (off == kBufCtl) {
        p.ctl = v;
        if (v & 1) {
            p.buffers.clear();
            p.txCount.fill(0);
            // Packets still under way are forgotten and will never count as sent or received; the
            // interrupt bits stay.
            p.underWay.clear();
        }
    } else if (slot < kSlots && off % kSlotStep == kControl && (v & kSend)) {
        // The id is taken from the upper half of the slot's word at offset 4, which must therefore
        // be written before the send. For the length, 0x80300000 gives 3 * 64 = 192 bytes.
        const uint32_t id = regs_.Peek(p.blockBase + slot * kSlotStep + 4) >> 16;
        const uint32_t bytes = (v >> 20 & 0xFF) * 64;
        // A packet the core cannot send goes nowhere.
        if (p.loaded && p.answered) {
            ++p.sent;
            // With netNeverDone the packet counts as sent, but its slot count and interrupt bit
            // never follow.
            if (!sc_.netNeverDone)
                p.underWay.push_back({unit_.NowUs() + static_cast<uint64_t>(sc_.netDoneUs), static_cast<int>(slot), id, bytes});
        }
    }
    Show(p);
}

void DmaLoop::Complete(Pair& p, const Transfer& t) {
    ++p.txCount[t.slot];
    p.irq |= 1u << t.slot;
    if (!p.loops) return;
    ++p.received;
    // The first buffer with the packet's id and enough room takes it whole; a packet is not split
    // over two. Without one, it still counts as received but raises the error bit.
    auto b = std::find_if(p.buffers.begin(), p.buffers.end(),
                          [&](const Buffer& x) { return x.id == t.id && x.room >= t.bytes; });
    if (b == p.buffers.end()) {
        p.irq |= kRxErr;
        return;
    }
    b->room -= t.bytes;
    // Ids with equal low three bits share a bit: id 10 sets bit 10, id 23 sets bit 15.
    p.irq |= 1u << (8 + (t.id & 7));
}

void DmaLoop::Advance(Pair& p) {
    const uint64_t now = unit_.NowUs();
    if (p.pending && p.answerUs <= now) {
        p.pending = false;
        p.answered = true;
    }
    bool changed = false;
    // Packets due at the same moment keep their sending order, which decides who gets the last
    // room in a buffer.
    std::stable_sort(p.underWay.begin(), p.underWay.end(),
                     [](const Transfer& a, const Transfer& b) { return a.dueUs < b.dueUs; });
    while (!p.underWay.empty() && p.underWay.front().dueUs <= now) {
        Complete(p, p.underWay.front());
        p.underWay.erase(p.underWay.begin());
        changed = true;
    }
    if (changed) Show(p);
}

// The pair holds the true values; this overwrites what a PC write left in storage, such as the
// ones written to clear interrupts.
void DmaLoop::Show(Pair& p) {
    for (int k = 0; k < kSlots; ++k)
        regs_.Poke(p.blockBase + kSlotStep * static_cast<uint32_t>(k) + kTxCount, p.txCount[k]);
    regs_.Poke(p.blockBase + kIrq, p.irq);
    if (!p.loops) return;
    regs_.Poke(p.blockBase + kBufCtl, p.ctl);
    for (int i = 0; i < 4; ++i) regs_.Poke(p.blockBase + kRoom + 4 * static_cast<uint32_t>(i), Room(p, kRoomIds[i]));
}

} // namespace k7q::sim

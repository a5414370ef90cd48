/*
 * Carries characters between a module's UART registers and the interface board's PIC in simulated
 * time. A register write stamps a character with the time its stop bit ends and queues it, and the
 * PIC's replies are queued the same way. Nothing moves by itself: each register access first runs
 * CatchUp(), which delivers whatever is due by the unit's clock. A loop plug takes the PIC's place
 * by feeding sent characters straight into a UART's receive direction.
 */
#include "sim/ifuart.h"

#include "sim/modfpga.h"

#include <cstdlib>

namespace k7q::sim {

namespace {
// One character of 10 bits at this rate, in microseconds.
uint64_t CharUs(int baud) {
    // Rounds up, so a character is never early: 115200 baud gives 87 us (86.8), 320000 gives 32
    // (31.25).
    return baud > 0 ? (10000000ULL + baud - 1) / static_cast<uint64_t>(baud) : 87;
}
} // namespace

IfUarts::IfUarts(const Unit& unit, ModFpga& mod, const IfBoardScenario& sc) : unit_(unit) {
    if (sc.fitted) {
        pic = std::make_unique<IfPic>(sc, unit);
        // A reply byte starts when it is ready or when the previous one ends, whichever is later:
        // two bytes ready at 200 us arrive at 287 and 374 at 115200 baud. The rate is stored with
        // the byte, so a later rate change of the PIC does not alter it.
        pic->send = [this](uint8_t b, uint64_t ready) {
            Uart& u = uart[0];
            const uint64_t at = std::max(ready, u.peerTxFreeAt) + CharUs(pic->Baud());
            u.peerTxFreeAt = at;
            u.fromPeer.push_back({at, b, pic->Baud()});
        };
    }
    mod.regs.AddHandler(
        kFirst, kLast, [this](uint32_t a, int w) { return Read(a, w); },
        [this](uint32_t a, uint32_t v, int w) { Write(a, v, w); });
    mod.onSupplyLost.push_back([this] { Restart(); });
}

void IfUarts::Restart() {
    for (Uart& u : uart) {
        // Queues, flags and the reset state start anew; the counters, the trace and the plug
        // wiring survive, since SetLoopPlugs() wires the target only when called.
        Uart fresh;
        fresh.sent = u.sent;
        fresh.lost = u.lost;
        fresh.written = std::move(u.written);
        fresh.plug = u.plug;
        fresh.plugTarget = u.plugTarget;
        fresh.plugChars = u.plugChars;
        u = std::move(fresh);
    }
    if (pic) pic->Restart();
}

// Delivers every character whose stop bit has passed, oldest first in either direction,
// since a character delivered to the PIC may start a reply.
void IfUarts::CatchUp() {
    // A supply loss is noticed by its changed count, before delivery, so characters queued before
    // it are dropped.
    if (supplyOffs && supplyOffs() != seenOffs_) {
        seenOffs_ = supplyOffs();
        Restart();
    }
    const uint64_t now = unit_.NowUs();
    for (int n = 0; n < 2; ++n) {
        Uart& u = uart[n];
        for (;;) {
            // Evaluated anew for each character, because Receive() may queue a reply that is
            // itself already due.
            const bool out = !u.toPeer.empty() && u.toPeer.front().at <= now;
            const bool in = !u.fromPeer.empty() && u.fromPeer.front().at <= now;
            if (!out && !in) break;
            if (out && (!in || u.toPeer.front().at <= u.fromPeer.front().at)) {
                const auto c = u.toPeer.front();
                u.toPeer.pop_front();
                if (n == 0 && pic && SameRate(c.baud, pic->Baud()))
                    pic->Receive(c.byte, c.at);
                else
                    ++u.lost;
            } else {
                const auto c = u.fromPeer.front();
                u.fromPeer.pop_front();
                // The host's rate counts at delivery, so changing the divisor while a character is
                // under way can lose it.
                if (u.inReset || !SameRate(c.baud, HostBaud())) {
                    ++u.lost;
                } else if (static_cast<int>(u.rx.size()) >= kRxFifo) {
                    // A full FIFO keeps its older characters and drops the new one.
                    u.overflow = true;
                    ++u.lost;
                } else {
                    u.rx.push_back(c.byte);
                    if (c.framing) u.framing = true;
                }
            }
        }
    }
}

uint32_t IfUarts::Read(uint32_t addr, int width) {
    CatchUp();
    if (addr == kDivisorReg) return divisor;
    const int n = addr >= kUart1 ? 1 : 0;
    Uart& u = uart[n];
    switch (addr - (n ? kUart1 : kUart0)) {
    case 0x8: {
        if (u.rx.empty()) return 0;
        const uint8_t b = u.rx.front();
        u.rx.pop_front();
        return b;
    }
    case 0xC:
        return static_cast<uint32_t>(u.rx.size()) | (u.overflow ? 0x80u : 0u) | (u.framing ? 0x100u : 0u);
    default:
        return 0;
    }
}

void IfUarts::Write(uint32_t addr, uint32_t value, int width) {
    CatchUp();
    if (addr == kDivisorReg) {
        // A byte write replaces only the low 8 bits: 0x1234 written with 0x56 becomes 0x1256, but
        // a 16-bit write gives 0x0056.
        divisor = width == 1 ? (divisor & ~0xFFu) | (value & 0xFF) : value & (width == 2 ? 0xFFFF : 0xFFFFFFFF);
        return;
    }
    const int n = addr >= kUart1 ? 1 : 0;
    Uart& u = uart[n];
    switch (addr - (n ? kUart1 : kUart0)) {
    case 0x0: {
        ++u.sent;
        if (unit_.Tracing()) u.written.push_back(static_cast<uint8_t>(value & 0xFF));
        if (u.inReset || static_cast<int>(u.toPeer.size()) >= kTxFifo) {
            ++u.lost;
            return;
        }
        const uint64_t at = std::max(unit_.NowUs(), u.txFreeAt) + CharUs(HostBaud());
        u.txFreeAt = at;
        if (!u.plug.plug.empty()) {
            PlugSend(u, static_cast<uint8_t>(value & 0xFF), at);
            return;
        }
        u.toPeer.push_back({at, static_cast<uint8_t>(value & 0xFF), HostBaud()});
        return;
    }
    case 0x4:
        if ((value & 0xFF) == 3) {
            u.inReset = true;
            u.toPeer.clear();
            u.rx.clear();
            u.overflow = u.framing = false;
            u.txFreeAt = 0;
            // Characters still on the wire to the plug's target vanish too; those already due
            // stay, as a target in another slot may not have caught up yet.
            if (u.plugTarget) {
                auto& q = u.plugTarget->fromPeer;
                const uint64_t now = unit_.NowUs();
                while (!q.empty() && q.back().at > now) q.pop_back();
            }
        } else if ((value & 0xFF) == 2) {
            u.inReset = false;
        }
        return;
    case 0x8:
        if ((value & 0xFF) == 0x81) {
            u.rx.clear();
            u.overflow = false;
        }
        return;
    case 0xC:
        if (value & 1) u.overflow = u.framing = false;
        return;
    default:
        return;
    }
}

void IfUarts::PlugSend(Uart& u, uint8_t b, uint64_t at) {
    // Counts from 1 and includes lost characters, so flipEvery 3 hits characters 3, 6 and 9. A
    // duplicate repeats the flipped byte one character time later, without the framing error.
    const int n = ++u.plugChars;
    const LoopPlugScenario& p = u.plug;
    if (!u.plugTarget || p.loseAt == n) return;
    if (p.flipEvery > 0 && n % p.flipEvery == 0) b ^= static_cast<uint8_t>(1 << p.flipBit);
    u.plugTarget->fromPeer.push_back({at, b, HostBaud(), p.framingAt == n});
    if (p.duplicateAt == n) u.plugTarget->fromPeer.push_back({at + CharUs(HostBaud()), b, HostBaud(), false});
}

void IfBoards::SetLoopPlugs(const std::array<std::array<LoopPlugScenario, 2>, 8>& plugs) {
    for (int m = 0; m < 8; ++m) {
        for (int n = 0; n < 2; ++n) {
            IfUarts::Uart& u = slots_[m]->uart[n];
            u.plug = plugs[m][n];
            if (u.plug.plug.empty()) continue;
            // The plug stands where the interface board's connector is.
            if (n == 0) slots_[m]->pic.reset();
            if (u.plug.plug == "self") u.plugTarget = &u;
            // Flipping the lowest bit pairs neighbours: 0 with 1, 2 with 3.
            if (u.plug.plug == "cross") u.plugTarget = &slots_[m ^ 1]->uart[0];
        }
    }
}

IfBoards::IfBoards(const Unit& unit, const std::vector<std::unique_ptr<ModFpga>>& modules,
                   const std::array<IfBoardScenario, 8>& sc) {
    // Each slot is allocated separately because its callbacks and the plug targets hold its
    // address, which must not move.
    for (int m = 0; m < 8; ++m) slots_.push_back(std::make_unique<IfUarts>(unit, *modules[m], sc[m]));
}

void IfBoards::UnitReset() {
    for (auto& s : slots_) s->Restart();
}

} // namespace k7q::sim

/*
 * Models the four stream cores as register latches plus time accounting. Traffic is not simulated
 * packet by packet: Advance adds the time since the last call to each core's receive and transmit
 * totals, and Count turns those totals into counter values when asked. Read, Write, Count, core
 * and the test-loop watch call Advance before they use or change state, so elapsed time is booked
 * under the conditions that held before the change. Cores work in pairs, and k ^ 1 is the far end
 * of core k throughout.
 */
#include "sim/udpcore.h"

#include "sim/modfpga.h"
#include "sim/unit.h"
#include "sim/xcvr.h"

#include <algorithm>
#include <cmath>

namespace k7q::sim {

namespace {
constexpr uint32_t kOwnIp = 0x00, kPorts = 0x0C, kDest = 0x10, kStream = 0x14, kCtl = 0x20;
constexpr uint32_t kHashSel = 0x24, kHashRow = 0x30, kBandwidth = 0x38, kStatus = 0x3C;
constexpr uint32_t kRun = 0x01;
constexpr uint32_t kCtlClear = 0x400, kCtlLoaded = 0x200;
constexpr uint32_t kCtlLoading = 135;
constexpr uint64_t kNever = ~uint64_t{0};
// The register window's index and value registers, and the test-loop state's index.
constexpr uint32_t kWinIndex = 0x10C0, kWinValue = 0x10C4, kWinMask = 127, kWinLoopState = 62;

bool Multicast(uint32_t ip) {
    return (ip >> 28) == 0xE;
}
} // namespace

UdpCores::UdpCores(Unit& unit, ModFpga& fpga, const std::array<UdpCoreScenario, 4>& sc)
    : unit_(unit), slot_(fpga.slot), sc_(sc) {
    // One handler spans both cores of a pair, 0x80 bytes; Index sorts out which core an address
    // belongs to.
    for (uint32_t pair : {kPair0, kPair1})
        fpga.regs.AddHandler(
            pair, pair + 2 * kSpan - 1, [this](uint32_t a, int) { return Read(a); },
            [this](uint32_t a, uint32_t v, int) { Write(a, v); });
    // The test-loop state lives in the register window; traffic up to the change runs
    // under the old state.
    fpga.regs.Watch(kWinValue, kWinValue, [this, &fpga](uint32_t, uint32_t v, int) {
        // The value register serves the whole window, so writes count only while the index, taken
        // modulo 128, is 62.
        if ((fpga.regs.Peek(kWinIndex) & kWinMask) != kWinLoopState) return;
        Advance();
        passThrough_ = v == kPassThrough;
    });
}

// For example, 0x1440 lies in the second pair, 0x40 past its base, which gives core 3. The address
// must lie inside one of the two pairs.
int UdpCores::Index(uint32_t addr) {
    const int pair = addr >= kPair1 ? 1 : 0;
    const uint32_t base = pair ? kPair1 : kPair0;
    return 2 * pair + static_cast<int>((addr - base) / kSpan);
}

// Both PLLs of the 10 GbE links locked, and both at this line rate.
bool UdpCores::ClocksAt(int kbps) {
    return std::fabs(unit_.xcvr(slot_).LinkKbps() - kbps) < 1;
}

bool UdpCores::EndUp(int k) {
    // On a board with SFP cages an end needs its cage's module, light and transmitter.
    if (k < 2 && cageCarries && !cageCarries(k)) return false;
    const UdpCoreScenario& s = sc_[k];
    // A negative linkDropMs means no drop. The delay runs from loadedUs, so marking the core not
    // loaded brings the end back until the delay has passed after the next load.
    if (s.linkDropMs >= 0 && cores_[k].loaded &&
        unit_.NowUs() >= cores_[k].loadedUs + static_cast<uint64_t>(s.linkDropMs) * 1000)
        return false;
    return !s.linkDown && ClocksAt(s.partnerKbps);
}

bool UdpCores::LinkUp(int k) {
    return EndUp(k) && EndUp(k ^ 1);
}

int UdpCores::SendPercent(int k) const {
    // The cap is applied before subtracting, so the share cannot go below 0: 30 held back gives
    // 70, 250 gives 0.
    return 100 - static_cast<int>(std::min<uint32_t>(cores_[k].latch[kBandwidth >> 2], 100));
}

// What core k takes in: its peer's stream, or in pass-through the cages' loop carrying
// traffic into both loaded cores whether or not a core streams.
int UdpCores::ReceivePercent(int k) {
    // The peer's stream takes precedence and arrives at the peer's share; the pass-through loop,
    // on cores 0 and 1 only, counts as a full line. An unloaded core takes nothing either way.
    if (!cores_[k].loaded) return 0;
    if (Sends(k ^ 1) && Takes(k, cores_[k ^ 1].latch[kDest >> 2])) return SendPercent(k ^ 1);
    if (k < 2 && passThrough_ && LinkUp(k)) return 100;
    return 0;
}

// All conditions are evaluated afresh at each call, so a link that goes down or a cleared run bit
// stops the stream without any stored state to reset.
bool UdpCores::Sends(int k) {
    const Core& c = cores_[k];
    return c.loaded && c.resolved && (c.latch[kStatus >> 2] & kRun) && SendPercent(k) > 0 && LinkUp(k);
}

std::array<std::pair<int, int>, 4> UdpCores::GroupHash(uint32_t group) {
    const uint8_t mac[6] = {0x01, 0x00, 0x5E, static_cast<uint8_t>(group >> 16 & 0x7F),
                            static_cast<uint8_t>(group >> 8), static_cast<uint8_t>(group)};
    // The frame check sequence of the address: reflected CRC-32, preset and inverted.
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : mac) {
        crc ^= byte;
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
    }
    const uint32_t fcs = ~crc;
    std::array<std::pair<int, int>, 4> places{};
    for (int band = 0; band < 4; ++band) {
        // Each byte of the check sequence, highest first, serves one band of eight rows: its top
        // three bits pick the row, its low five the bit. A byte of 0xA5 in band 1 gives row 13,
        // bit 5.
        const int v = static_cast<int>(fcs >> (24 - 8 * band) & 0xFF);
        places[band] = {8 * band + (v >> 5), v & 31};
    }
    return places;
}

// Whether core k takes a frame its peer sends to dest.
bool UdpCores::Takes(int k, uint32_t dest) const {
    const Core& c = cores_[k];
    if (!Multicast(dest)) return dest == c.latch[kOwnIp >> 2];
    return HashPasses(c.hash, dest);
}

// One missing bit rejects the group. The table holds only hash places, so a group never entered
// passes too if others have set all four of its places.
bool UdpCores::HashPasses(const std::array<uint32_t, 32>& table, uint32_t group) {
    for (const auto& [row, bit] : GroupHash(group))
        if (!(table[row] >> bit & 1)) return false;
    return true;
}

// Brings traffic and ARP answers up to the unit clock, answer by answer.
void UdpCores::Advance() {
    // Each round runs to the earliest pending answer that is due, or to now. With the last update
    // at 5000, an answer at 5400 and now at 6000, 400 us are booked with the destination
    // unresolved and 600 us with it resolved. Equal answer times take a further round of zero
    // length.
    const uint64_t now = unit_.NowUs();
    for (;;) {
        uint64_t until = now;
        int answered = -1;
        for (int k = 0; k < 4; ++k)
            if (cores_[k].pending && cores_[k].answerUs <= until) {
                until = cores_[k].answerUs;
                answered = k;
            }
        if (until > lastUs_) {
            const uint64_t dt = until - lastUs_;
            for (int k = 0; k < 4; ++k) {
                if (const int pct = ReceivePercent(k)) {
                    // rxUs drives the error and pause rates, rxLoad the packet count: 1000 us at
                    // 70 percent add 70000 to rxLoad, which Count divides by 1000 to give 70
                    // packets.
                    cores_[k].rxUs += dt;
                    cores_[k].rxLoad += dt * static_cast<uint64_t>(pct);
                }
                if (Sends(k)) cores_[k].txUs += dt;
            }
            lastUs_ = until;
        }
        if (answered < 0) return;
        cores_[answered].pending = false;
        cores_[answered].resolved = true;
    }
}

const UdpCores::Core& UdpCores::core(int k) {
    Advance();
    return cores_.at(k);
}

// Values are derived from total time, so fractions are not lost between reads: 50 per second over
// 30000 us reads 1, and 2 once 40000 us have passed. Results stop at the 32-bit maximum instead of
// wrapping.
uint32_t UdpCores::Count(int k, Counter c) {
    Advance();
    const Core& core = cores_.at(k);
    const UdpCoreScenario& s = sc_[k];
    uint64_t n = 0;
    switch (c) {
    case kCrc:
        n = core.rxUs * static_cast<uint64_t>(s.crcPerS) / 1000000;
        break;
    case kOverflow:
        n = core.rxUs * static_cast<uint64_t>(s.overflowPerS) / 1000000;
        break;
    case kPacketErr:
        n = core.rxUs * static_cast<uint64_t>(s.packetErrPerS) / 1000000;
        break;
    case kPacketOk:
        n = core.rxLoad / (100 * kUsPerPacket);
        break;
    case kPause:
        n = core.rxUs * static_cast<uint64_t>(s.pausePerS) / 1000000;
        break;
    case kTxFraming:
        n = core.txUs * static_cast<uint64_t>(s.txFramingPerS) / 1000000;
        break;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(n, 0xFFFFFFFF));
}

// Gives the latch even where a read of the same address returns a counter or the status.
uint32_t UdpCores::Written(uint32_t addr) const {
    const int k = Index(addr);
    return cores_[k].latch[(addr & (kSpan - 1)) >> 2];
}

uint32_t UdpCores::Read(uint32_t addr) {
    Advance();
    const int k = Index(addr);
    const uint32_t off = addr & (kSpan - 1) & ~3u;
    // The enum follows the register order, so the offset converts directly: 0x18 gives (0x18 -
    // 0x0C) / 4 = 3, kPacketOk.
    if (off >= kPorts && off <= kCtl) return Count(k, static_cast<Counter>((off - kPorts) / 4));
    if (off == kStatus) return (EndUp(k) ? 0x01u : 0u) | (cores_[k].pending ? 0x10u : 0u);
    return cores_[k].latch[off >> 2];
}

// Advance must run before the latch changes, or time already passed would be booked under the new
// destination, bandwidth or run bit.
void UdpCores::Write(uint32_t addr, uint32_t value) {
    Advance();
    writes.push_back({addr, value});
    const int k = Index(addr);
    const uint32_t off = addr & (kSpan - 1) & ~3u;
    Core& c = cores_[k];
    c.latch[off >> 2] = value;
    switch (off) {
    case kCtl:
        if (value & kCtlClear) {
            c.rxUs = c.rxLoad = c.txUs = 0;
            ++c.clears;
        }
        // The loading word is compared whole, while clear and loaded are tested as single bits and
        // may come in one write.
        if (value == kCtlLoading) c.loaded = false;
        // Marking a loaded core again keeps its first loadedUs, so a scenario's link drop is not
        // postponed.
        if ((value & kCtlLoaded) && !c.loaded) {
            c.loaded = true;
            c.loadedUs = unit_.NowUs();
        }
        break;
    case kHashRow: {
        const uint32_t sel = c.latch[kHashSel >> 2];
        // 0x85 selects receive row 5, 0x8500 processor-side row 5. With both select bits set the
        // receive table wins; with neither, only the latch changes.
        if (sel & 0x80)
            c.hash[sel & 31] = value;
        else if (sel >> 8 & 0x80)
            c.hpsHash[sel >> 8 & 31] = value;
        break;
    }
    case kDest:
        c.resolved = false;
        break;
    case kStream: {
        ++c.arpRequests;
        // A resolved destination stays resolved: the core keeps its answer.
        if (c.resolved) break;
        const uint32_t dest = c.latch[kDest >> 2];
        const Core& peer = cores_[k ^ 1];
        const UdpCoreScenario& s = sc_[k];
        if (EndUp(k) && Multicast(dest)) {
            c.pending = false;
            c.resolved = true;
        } else if (s.arpAnswerOnRequest > 0) {
            // Only the request whose number matches resolves, and only with the end up; others
            // stay pending with no answer time. The count includes requests made after a
            // destination resolved.
            if (c.arpRequests == s.arpAnswerOnRequest && EndUp(k)) {
                c.pending = false;
                c.resolved = true;
            } else if (!c.pending) {
                c.pending = true;
                c.answerUs = kNever;
            }
        } else if (!c.pending) {
            c.pending = true;
            // Whether an answer will come is settled at the time of the request: a peer loaded
            // afterwards does not answer this one.
            const bool answers =
                LinkUp(k) && !s.arpNeverAnswered && peer.loaded && dest == peer.latch[kOwnIp >> 2];
            c.answerUs = answers ? unit_.NowUs() + kArpAnswerUs : kNever;
        }
        break;
    }
    default:
        break;
    }
}

} // namespace k7q::sim

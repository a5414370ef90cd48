/*
 * Simulates the SMPTE 2022 channels of a module FPGA behind its registers. No packets are moved:
 * Advance adds to each running receiver the elapsed time multiplied by the rate that Rate works
 * out from the transmitters, the engines' streams and the links. The register handlers and rx call
 * Advance before anything else, so time already passed is counted with the settings that held
 * then. Addresses shared with the UDP cores are passed on to them.
 */
#include "sim/smpte2022.h"

#include "sim/modfpga.h"
#include "sim/udpcore.h"
#include "sim/unit.h"

namespace k7q::sim {

namespace {
constexpr uint32_t kEngine0 = 0x1300, kEngineSpan = 0x40, kEnginesLast = 0x137F;
constexpr uint32_t kEngDest = 0x10, kEngStream = 0x14;
constexpr uint32_t kRxCtl = 0x00, kRxGroup = 0x08, kRxMode = 0x10, kRxPhase = 0x14, kRxTestPoint = 0x1C;
constexpr uint32_t kTxSfp1 = 0x10, kTxSfp2 = 0x20;
constexpr uint32_t kNextPageBit = 0x4000;
constexpr int kPages = 8;

// Width is in bytes. Four is handled apart because shifting a 32-bit value by 32 is undefined.
uint32_t Masked(uint32_t v, int width) {
    return width >= 4 ? v : v & ((1u << (8 * width)) - 1);
}
} // namespace

// Frames come from the full count, before it is cut to 16 bits. With 9000 packets (0x2328), 2
// frames and read page 3 the result is 0x03022328. The packet field wraps at 65536 and the frame
// field at 256.
uint32_t Smpte2022::Rx::Status() const {
    const uint64_t p = Packets();
    const uint64_t frames = p / kPacketsPerFrame;
    return static_cast<uint32_t>(p & 0xFFFF) | static_cast<uint32_t>(frames & 0xFF) << 16 |
           static_cast<uint32_t>(readPage & 0xF) << 24;
}

Smpte2022::Smpte2022(const Unit& unit, ModFpga& fpga, UdpCores& udp) : unit_(unit), udp_(udp), fpga_(fpga) {
    // Same first address as the cores' second pair: this handler takes the range over and
    // hands the cores what is theirs.
    fpga.regs.AddHandler(
        kFirst, kLast, [this](uint32_t a, int w) { return Read(a, w); },
        [this](uint32_t a, uint32_t v, int w) { Write(a, v, w); });
    // The callbacks hold this object's address, so it must stay where it is as long as the
    // register space can call them.
    fpga.regs.Watch(kEngine0, kEnginesLast, [this](uint32_t a, uint32_t v, int) { EngineWrite(a, v); });
}

bool Smpte2022::Running(const Rx& r) {
    // Without the next-page bit 0x24005 becomes 0x20005, so both receiving modes pass one
    // comparison.
    return r.control == kCtlRun && (r.mode & ~kNextPageBit) == kModeOn;
}

bool Smpte2022::Passes(int engine, uint32_t group) {
    return UdpCores::HashPasses(udp_.core(engine).hash, group);
}

// Adds up the streams sent to the group, so two transmitters with the same destination double the
// count. At 80 percent a stream gives 135000 * 80 / 100 = 108000 packets a second.
uint64_t Smpte2022::Rate(uint32_t group) {
    uint64_t rate = 0;
    for (int k = 0; k < kTx; ++k) {
        const int e = tx_[k] == kTxSfp1 ? 0 : tx_[k] == kTxSfp2 ? 1 : -1;
        if (e < 0) continue;
        const Stream& s = streams_[e][k];
        if (!s.set || s.dest != group) continue;
        // The loop crosses over: what engine e sends arrives at engine e ^ 1, so the hash table
        // asked is the other engine's.
        if (!udp_.core(e).loaded || !udp_.LinkUp(e) || !udp_.core(e ^ 1).loaded || !Passes(e ^ 1, group))
            continue;
        rate += kPacketsPerS * static_cast<uint64_t>(udp_.SendPercent(e)) / 100;
    }
    return rate;
}

// Brings every running receiver up to the unit clock. Nothing that sets the rates changes
// between two register accesses, so one step per access is exact.
void Smpte2022::Advance() {
    const uint64_t now = unit_.NowUs();
    if (now <= lastUs_) return;
    const uint64_t dt = now - lastUs_;
    lastUs_ = now;
    // Kept as packets times microseconds so that short steps lose no fraction: 1 us at full rate
    // adds 135000, and a whole packet shows once 1000000 is reached.
    for (Rx& r : rx_)
        if (Running(r)) r.packetUs += dt * Rate(r.group);
}

// Brings the counts up to date first, hence not const. An index outside 0 to 3 throws.
const Smpte2022::Rx& Smpte2022::rx(int i) {
    Advance();
    return rx_.at(i);
}

void Smpte2022::EngineWrite(uint32_t addr, uint32_t value) {
    Advance();
    const int e = static_cast<int>((addr - kEngine0) / kEngineSpan);
    // Address 0x1354 is 0x54 from the first engine: engine 1, offset 0x14, its stream number.
    const uint32_t off = (addr - kEngine0) % kEngineSpan & ~3u;
    if (off == kEngDest) dest_[e] = value;
    // The stream keeps the destination held at this moment. A later write to the destination
    // register doesn't reach it until its number is written again.
    if (off == kEngStream && value < 128) streams_[e][value] = {true, dest_[e]};
}

uint32_t Smpte2022::Read(uint32_t addr, int width) {
    Advance();
    const uint32_t rel = addr - kFirst;
    // Transmitter and receiver registers share a 0x40 step, the receiver's half starting at 0x20.
    // Address 0x1468 gives block 1 and offset 0x28, which is receiver 1's group.
    const uint32_t block = rel / kStep, off = rel % kStep & ~3u;
    if (off == 0 && block < kTx) return Masked(tx_[block], width);
    if (off >= 0x20 && block < kRx) {
        const Rx& r = rx_[block];
        switch (off - 0x20) {
        case kRxCtl:
            return Masked(r.Status(), width);
        case kRxGroup:
            return Masked(r.group, width);
        case kRxMode:
            return Masked(r.mode, width);
        case kRxPhase:
            return Masked(r.phase, width);
        case kRxTestPoint:
            return Masked(r.testPoint, width);
        default:
            break;
        }
    }
    // Reached by offsets that belong to no channel: the cores answer for their pair, the plain
    // register store for the rest.
    if (addr < UdpCores::kPair1 + 2 * UdpCores::kSpan) return Masked(udp_.RegRead(addr), width);
    return fpga_.regs.Peek(addr, width);
}

void Smpte2022::Write(uint32_t addr, uint32_t value, int width) {
    Advance();
    // The cores hear every write of their range, the channels' included: the module's own
    // tools clear the second pair's counters through its control word at 0x1420.
    if (addr < UdpCores::kPair1 + 2 * UdpCores::kSpan)
        udp_.RegWrite(addr, value);
    else
        fpga_.regs.Poke(addr, value, width);
    const uint32_t rel = addr - kFirst;
    const uint32_t block = rel / kStep, off = rel % kStep & ~3u;
    if (off == 0 && block < kTx) tx_[block] = value;
    if (off < 0x20 || block >= kRx) return;
    Rx& r = rx_[block];
    switch (off - 0x20) {
    case kRxCtl:
        r.control = value;
        // Group, mode, phase and test point survive a reset.
        if (value == kCtlReset) {
            r.packetUs = 0;
            r.readPage = 0;
        }
        break;
    case kRxGroup:
        r.group = value;
        break;
    case kRxMode:
        r.mode = value;
        // Acts on the write itself, so repeating the same value moves on again; page 7 is followed
        // by 0.
        if (value == kModeNextPage && r.control != kCtlReset) r.readPage = (r.readPage + 1) % kPages;
        break;
    case kRxPhase:
        r.phase = value;
        break;
    case kRxTestPoint:
        r.testPoint = value;
        break;
    default:
        break;
    }
}

} // namespace k7q::sim

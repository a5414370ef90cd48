#include "sim/udpcore.h"

#include "sim/modfpga.h"
#include "sim/unit.h"

#include <algorithm>

namespace k7q::sim {

namespace {
constexpr uint32_t kOwnIp = 0x00, kPorts = 0x0C, kDest = 0x10, kStream = 0x14, kCtl = 0x20;
constexpr uint32_t kHashSel = 0x24, kHashRow = 0x30, kStatus = 0x3C;
constexpr uint32_t kCtlClear = 0x400, kCtlLoaded = 0x200;
constexpr uint32_t kCtlLoading = 135;
constexpr uint64_t kNever = ~uint64_t{0};
// The register window's index and value registers, and the test-loop state's index.
constexpr uint32_t kWinIndex = 0x10C0, kWinValue = 0x10C4, kWinMask = 127, kWinLoopState = 62;

bool Multicast(uint32_t ip) {
    return (ip >> 28) == 0xE;
}
} // namespace

UdpCores::UdpCores(const Unit& unit, ModFpga& fpga, const std::array<UdpCoreScenario, 4>& sc)
    : unit_(unit), sc_(sc) {
    for (uint32_t pair : {kPair0, kPair1})
        fpga.regs.AddHandler(
            pair, pair + 2 * kSpan - 1, [this](uint32_t a, int) { return Read(a); },
            [this](uint32_t a, uint32_t v, int) { Write(a, v); });
    // The test-loop state lives in the register window; traffic up to the change runs
    // under the old state.
    fpga.regs.Watch(kWinValue, kWinValue, [this, &fpga](uint32_t, uint32_t v, int) {
        if ((fpga.regs.Peek(kWinIndex) & kWinMask) != kWinLoopState) return;
        Advance();
        passThrough_ = v == kPassThrough;
    });
}

int UdpCores::Index(uint32_t addr) {
    const int pair = addr >= kPair1 ? 1 : 0;
    const uint32_t base = pair ? kPair1 : kPair0;
    return 2 * pair + static_cast<int>((addr - base) / kSpan);
}

bool UdpCores::LinkUp(int k) const {
    if (k < 2 && cageCarries && !cageCarries(k)) return false;
    return !sc_[k].linkDown && !sc_[k ^ 1].linkDown;
}

bool UdpCores::Receives(int k) const {
    if (!cores_[k].loaded || !LinkUp(k)) return false;
    return Sends(k ^ 1) || (k < 2 && passThrough_ && LinkUp(k ^ 1));
}

bool UdpCores::Sends(int k) const {
    return cores_[k].loaded && cores_[k].resolved && LinkUp(k);
}

// Brings traffic and ARP answers up to the unit clock, answer by answer.
void UdpCores::Advance() {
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
            for (int k = 0; k < 4; ++k)
                if (Receives(k)) cores_[k].rxUs += dt;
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
        n = core.rxUs / kUsPerPacket;
        break;
    case kPause:
        n = core.rxUs * static_cast<uint64_t>(s.pausePerS) / 1000000;
        break;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(n, 0xFFFFFFFF));
}

uint32_t UdpCores::Written(uint32_t addr) const {
    const int k = Index(addr);
    return cores_[k].latch[(addr & (kSpan - 1)) >> 2];
}

uint32_t UdpCores::Read(uint32_t addr) {
    Advance();
    const int k = Index(addr);
    const uint32_t off = addr & (kSpan - 1) & ~3u;
    if (off >= kPorts && off <= 0x1C) return Count(k, static_cast<Counter>((off - kPorts) / 4));
    if (off == kStatus) return (LinkUp(k) ? 0x01u : 0u) | (cores_[k].pending ? 0x10u : 0u);
    return cores_[k].latch[off >> 2];
}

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
            c.rxUs = 0;
            ++c.clears;
        }
        if (value == kCtlLoading) c.loaded = false;
        if (value & kCtlLoaded) c.loaded = true;
        break;
    case kHashRow: {
        const uint32_t sel = c.latch[kHashSel >> 2];
        if (sel & 0x80)
            c.hash[sel & 31] = value;
        else if (sel >> 8 & 0x80)
            c.hash[sel >> 8 & 31] = value;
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
        if (LinkUp(k) && Multicast(dest)) {
            c.pending = false;
            c.resolved = true;
        } else if (s.arpAnswerOnRequest > 0) {
            if (c.arpRequests == s.arpAnswerOnRequest && LinkUp(k)) {
                c.pending = false;
                c.resolved = true;
            } else if (!c.pending) {
                c.pending = true;
                c.answerUs = kNever;
            }
        } else if (!c.pending) {
            c.pending = true;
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

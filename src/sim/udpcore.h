// A module FPGA's UDP/IP stream cores: two pairs, each core on one SFP cage.
//
// Model:
// - Cores 0 and 1 sit at 0x1300 and 0x1340, cores 2 and 3 at 0x1400 and 0x1440, 0x40 bytes
//   each, 32-bit registers. Writes go to latches (+0x00 own IP, +0x04 mask, +0x08 gateway,
//   +0x0C ports, +0x10 destination, +0x14 stream, +0x18/+0x1C own MAC, +0x20 control,
//   +0x24 hash row select, +0x28/+0x2C second MAC, +0x30 hash row mask, +0x38 bandwidth,
//   +0x3C stream control). Reads of +0x0C to +0x1C give the receive counters (CRC errors,
//   overflows, packet errors, packets without error, pause frames), +0x3C the status
//   (bit 0 link up, bit 4 ARP request pending); any other register reads its latch.
// - Control: bit 10 (0x480) clears the counters; 640 (bit 9) marks the core loaded; 135
//   (its address load) marks it not loaded until the next 640.
// - Hash rows: +0x24 := 128 + row (or that shifted left by 8) selects the row that +0x30
//   then fills. The filter does not hold packets back: every group passes.
// - Each SFP1 is looped to its SFP2 (core 0 to 1, 2 to 3). A link is up unless the scenario
//   downs either end of the loop.
// - ARP: each write of the stream register (+0x14) sends a request for the destination and
//   sets "pending" unless one is pending already or the destination has resolved (it
//   stays resolved). A multicast destination (224-239.x.x.x)
//   needs no answer and resolves at once. A request for the other core's own IP, while that
//   core is loaded and the link up, is answered 1 ms later on the unit clock; anything else
//   stays pending. A new destination (+0x10) forgets the resolution. Faults: requests never
//   answered; answered only on request number N (at once, and no other).
// - Traffic: a loaded core whose destination has resolved sends over an up link; the other
//   core, when loaded, receives 100000 packets per second of unit time, counted as
//   packets without error, with the scenario's error and pause rates on top.
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace k7q::sim {

class Unit;
class ModFpga;

class UdpCores {
public:
    static constexpr uint32_t kPair0 = 0x1300, kPair1 = 0x1400, kSpan = 0x40;
    static constexpr uint64_t kArpAnswerUs = 1000;
    static constexpr uint64_t kUsPerPacket = 10;
    enum Counter { kCrc, kOverflow, kPacketErr, kPacketOk, kPause };

    struct Core {
        std::array<uint32_t, 16> latch{}; // by offset / 4
        std::array<uint32_t, 32> hash{};
        bool loaded = false;
        bool pending = false, resolved = false;
        uint64_t answerUs = 0; // when the pending request is answered; ~0: never
        int arpRequests = 0;
        uint64_t rxUs = 0; // time of traffic received since the counters were cleared
        int clears = 0;
    };

    UdpCores(const Unit& unit, ModFpga& fpga, const std::array<UdpCoreScenario, 4>& sc);

    // Core 0-3 with its state brought up to the unit clock.
    const Core& core(int k);
    uint32_t Count(int k, Counter c);
    bool LinkUp(int k) const;
    // What was last written to a register of the cores' space.
    uint32_t Written(uint32_t addr) const;
    // Every write to the cores' space (address, value), in order.
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    // Register access for the SMPTE 2022 model, which owns the handler over the second pair.
    uint32_t RegRead(uint32_t addr) { return Read(addr); }
    void RegWrite(uint32_t addr, uint32_t value) { Write(addr, value); }

private:
    uint32_t Read(uint32_t addr);
    void Write(uint32_t addr, uint32_t value);
    void Advance();
    bool Sends(int k) const;
    static int Index(uint32_t addr);

    const Unit& unit_;
    std::array<UdpCoreScenario, 4> sc_;
    std::array<Core, 4> cores_{};
    uint64_t lastUs_ = 0;
};

} // namespace k7q::sim

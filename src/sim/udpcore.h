// A module FPGA's UDP/IP stream cores: two pairs, each core on one SFP cage.
//
// Model:
// - Cores 0 and 1 sit at 0x1300 and 0x1340, cores 2 and 3 at 0x1400 and 0x1440, 0x40 bytes
//   each, 32-bit registers. Writes go to latches (+0x00 own IP, +0x04 mask, +0x08 gateway,
//   +0x0C ports, +0x10 destination, +0x14 stream, +0x18/+0x1C own MAC, +0x20 control,
//   +0x24 hash row select, +0x28/+0x2C second MAC, +0x30 hash row mask, +0x38 bandwidth,
//   +0x3C stream control). Reads of +0x0C to +0x1C give the receive counters (CRC errors,
//   overflows, packet errors, packets without error, pause frames), +0x20 the count of
//   transmit framing errors (the control word is write-only), +0x3C the status (bit 0
//   link up, bit 4 ARP request pending); any other register reads its latch.
// - Control: bit 10 (0x480) clears the counters; 640 (bit 9) marks the core loaded; 135
//   (its address load) marks it not loaded until the next 640.
// - Transmit framing errors: none on a healthy core; the scenario's rate per second of the
//   time the core sends its stream.
// - Hash tables: +0x24 := 128 + row selects row r of the receive table, 0x8000 + 256 r
//   (128 + row shifted left by 8) row r of the processor-side table; +0x30 then replaces
//   that row. Both tables are empty at power-up.
// - Each SFP1 is looped to its SFP2 (core 0 to 1, 2 to 3). An end of the loop is up when
//   the scenario does not down it and the 10 GbE clocks run at its partner rate (scenario,
//   10312.5 Mbit/s by default): the transceivers' link fPLL (target 65) and ATX PLL
//   (target 66) both locked, the fPLL's outclk0 (M x 161.1328125 MHz / (N x C0)) times 66
//   and the ATX PLL's 0x424 times 644.53125 Mbit/s both at that rate. Status bit 0 shows
//   the core's own end; ARP answers and traffic need both ends. Fault: the end drops N ms
//   after the core was marked loaded.
// - ARP: each write of the stream register (+0x14) sends a request for the destination and
//   sets "pending" unless one is pending already or the destination has resolved (it
//   stays resolved). A multicast destination (224-239.x.x.x)
//   needs no answer and resolves at once while the core's end is up. A request for the other
//   core's own IP, while that core is loaded and both ends up, is answered 1 ms later on the unit clock; anything else
//   stays pending. A new destination (+0x10) forgets the resolution. Faults: requests never
//   answered; answered only on request number N (at once, and no other).
// - Traffic: a loaded core sends its stream while the run bit (bit 0 of the command byte
//   +0x3C) is set, its destination has resolved and the link is up; +0x38 takes that
//   percentage off its 100000 packets per second (100 or more: it sends nothing). The other
//   core, when loaded, takes a unicast frame addressed to its own IP, and a multicast frame
//   only when the four bits of the group's hash (rows and bits from the CRC-32 of the
//   group's 01-00-5E MAC address, one in each band of eight rows) are all set in its
//   receive table. What it takes is counted as packets without error, with the scenario's
//   error and pause rates on top for the time it receives.
// - SFP cages: cores 0 and 1 run through the interface board's SFP cages 0 and 1. On a
//   board with cages, a cage without a module, without light or without a transmitter
//   sending takes its core's end down (status bit 0 clear). While the SFP test-loop
//   state (window index 62) is 3, the pass-through, the cages' loop carries traffic into
//   both loaded cores of an up loop whether or not a core streams.
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <functional>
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
    // In the order of their registers, +0x0C to +0x20.
    enum Counter { kCrc, kOverflow, kPacketErr, kPacketOk, kPause, kTxFraming };

    struct Core {
        std::array<uint32_t, 16> latch{}; // by offset / 4
        std::array<uint32_t, 32> hash{};    // receive multicast table
        std::array<uint32_t, 32> hpsHash{}; // processor-side table
        bool loaded = false;
        uint64_t loadedUs = 0; // when it was last marked loaded
        bool pending = false, resolved = false;
        uint64_t answerUs = 0; // when the pending request is answered; ~0: never
        int arpRequests = 0;
        uint64_t rxUs = 0;   // time of traffic received since the counters were cleared
        uint64_t rxLoad = 0; // the same, each microsecond weighted by the sender's percentage
        uint64_t txUs = 0;   // time the core sent its stream since the counters were cleared
        int clears = 0;
    };

    UdpCores(Unit& unit, ModFpga& fpga, const std::array<UdpCoreScenario, 4>& sc);

    // Core 0-3 with its state brought up to the unit clock.
    const Core& core(int k);
    uint32_t Count(int k, Counter c);
    bool LinkUp(int k);
    // The four (row, bit) places of a multicast group in a receive table.
    static std::array<std::pair<int, int>, 4> GroupHash(uint32_t group);
    // Whether a receive table has all four places of a multicast group set.
    static bool HashPasses(const std::array<uint32_t, 32>& table, uint32_t group);
    // The share of the line core k sends at: 100 less the bandwidth held back (0 at 100 up).
    int SendPercent(int k) const;
    // What was last written to a register of the cores' space.
    uint32_t Written(uint32_t addr) const;
    // Every write to the cores' space (address, value), in order.
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    // Register access for the SMPTE 2022 model, which owns the handler over the second pair.
    uint32_t RegRead(uint32_t addr) { return Read(addr); }
    void RegWrite(uint32_t addr, uint32_t value) { Write(addr, value); }

    // Set by the unit on a board with SFP cages: whether cage 0 or 1 carries a link.
    std::function<bool(int cage)> cageCarries;
    // The test-loop state the module starts with (window index 62).
    void StartLoopState(uint32_t state) { passThrough_ = state == kPassThrough; }

private:
    uint32_t Read(uint32_t addr);
    void Write(uint32_t addr, uint32_t value);
    void Advance();
    bool Sends(int k);
    bool EndUp(int k);
    bool ClocksAt(int kbps);
    bool Takes(int k, uint32_t dest) const;
    int ReceivePercent(int k);
    static int Index(uint32_t addr);

    Unit& unit_;
    int slot_;
    std::array<UdpCoreScenario, 4> sc_;
    std::array<Core, 4> cores_{};
    uint64_t lastUs_ = 0;
    static constexpr uint32_t kPassThrough = 3;
    bool passThrough_ = false;
};

} // namespace k7q::sim

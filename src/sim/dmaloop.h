// The test image's network DMA blocks, each behind a UDP/IP core of its own.
//
// Model:
// - Two pairs: the core at 0x16C0 with the block at 0x19C0 (the loop: what the core sends
//   comes back to the block), and the core at 0x1780 with the block at 0x17C0 (the proxy at
//   192.168.127.5 takes what the core sends; nothing comes back).
// - A core, 32-bit registers as the stream cores number them (udpcore.h): writes latch;
//   control +0x20: 135 unloads, bit 9 loads, bit 10 clears the receive count. A write of the
//   stream register +0x14 sends an address request for the destination +0x10 unless it has
//   been answered; a new destination forgets the answer. The block answers for its own
//   address 1 ms later on the unit clock (the loop block 192.168.127.3, the proxy block
//   192.168.127.5); a request for any other address stays pending. Reads: +0x0C, +0x10,
//   +0x14, +0x1C the error and pause counts (always 0: the loop is inside the FPGA), +0x18
//   the packets received, +0x3C the status (bit 0 link, always up; bit 4 request pending);
//   other registers their latch.
// - A block: descriptor slot k (0-7) at +0x40 k: +0x00 channel word, +0x04 buffer ID in the
//   upper half, +0x08, +0x0C, +0x10 control. A control word with bit 31 set sends one packet
//   of (bits 27-20) x 64 bytes for that ID through the core, if the core is loaded and its
//   destination answered (else the packet goes nowhere and nothing completes).
//   "net_done_us" later (scenario) the packet is through: the slot's count +0x34 + 0x40 k
//   goes up and bit k (tx_eotf) of the interrupt status +0x38 is set. On the loop block the
//   packet then comes back: the core's +0x18 counts it and it is filed in the first buffer of
//   its ID with room for it, which sets bit 8 + (ID AND 7) (rx_eotf: one receive queue per
//   low three bits of the ID, so 0xCAFE files on queue 6 and 0xDEAD on queue 5); with no
//   such buffer bit 24 (rx_err) is set instead. One transfer of 0xCAFE from slot 2 thus
//   ends in 0x4004; 0xCAFE from slot 0 with 0xDEAD from slot 2 in 0x6005.
// - Buffers (the loop block only: the proxy block's range ends at +0x1FF, where the loop
//   block begins): +0x200 the ID, +0x208 the address / 128, then a write of the size +0x20C
//   registers a buffer of that ID. +0x204 bit 0 resets the block: buffers, counts and the
//   transfers under way are dropped (the interrupt status stays). +0x210 to +0x21C read the
//   room left in the buffers of IDs 10, 23, 54 and 76.
// - +0x38: writing 1s clears those status bits.
// - The blocks share their address range with other logic of the video image (the
//   generator's registers from 0x1800, the video buffer at 0x1A00, the capture at 0x1B80):
//   the block hears every write to its registers and keeps what it shows in plain storage;
//   only its first slot's count and status word are its own, and reading them brings the
//   block up to the unit clock. A register of another slot shows the block's state as of
//   its last access.
// - Fault "net_never_done": no transfer ever completes.
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <vector>

namespace k7q::sim {

class Unit;
class ModFpga;
class RegSpace;

class DmaLoop {
public:
    static constexpr uint32_t kLoopCore = 0x16C0, kLoopBlock = 0x19C0;
    static constexpr uint32_t kProxyCore = 0x1780, kProxyBlock = 0x17C0;
    static constexpr uint32_t kLoopIp = 0xC0A87F03, kProxyIp = 0xC0A87F05;
    static constexpr uint64_t kArpAnswerUs = 1000;
    static constexpr int kSlots = 8;

    struct Buffer {
        uint32_t id, addr128, size, room;
    };
    struct Transfer {
        uint64_t dueUs;
        int slot;
        uint32_t id, bytes;
    };
    struct Pair {
        uint32_t coreBase, blockBase, ownIp;
        bool loops; // what the core sends comes back to the block
        // Core
        std::array<uint32_t, 16> latch{};
        bool loaded = false, pending = false, answered = false;
        uint64_t answerUs = 0;
        int arpRequests = 0;
        uint32_t received = 0;
        // Block
        std::array<uint32_t, kSlots> txCount{};
        uint32_t irq = 0;
        uint32_t bufId = 0, bufAddr = 0, ctl = 0;
        std::vector<Buffer> buffers{};
        std::vector<Transfer> underWay{};
        int sent = 0; // packets that went into the core
    };

    DmaLoop(const Unit& unit, ModFpga& fpga, const DmaScenario& sc);

    // 0: the loop pair, 1: the proxy pair, brought up to the unit clock.
    Pair& pair(int i);
    uint32_t Room(const Pair& p, uint32_t id) const;

private:
    void CoreWrite(Pair& p, uint32_t off, uint32_t v);
    uint32_t CoreRead(Pair& p, uint32_t off);
    void BlockWrite(Pair& p, uint32_t off, uint32_t v);
    void Advance(Pair& p);
    void Complete(Pair& p, const Transfer& t);
    // Puts what the block shows into plain storage.
    void Show(Pair& p);

    const Unit& unit_;
    RegSpace& regs_;
    DmaScenario sc_;
    std::array<Pair, 2> pairs_;
};

} // namespace k7q::sim

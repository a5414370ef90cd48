// A module FPGA's SMPTE 2022 channels: six transmitters and four receivers carrying SDI
// over the two UDP/IP engines at 0x1300 (SFP1) and 0x1340 (SFP2).
//
// Model (32-bit registers, 0x1400-0x157F):
// - Transmit channel k (0-5), control word at 0x1400 + 0x40 k: 0x10 sends stream k through
//   the SFP1 engine, 0x20 through the SFP2 engine; 0 or any other value stops it. Stream k
//   of an engine is what the engine held when stream number k was written to its +0x14:
//   the destination written to its +0x10 before. An engine sends while it is loaded (the
//   UDP model's control word 640) and its link is up; what it sends arrives at the other
//   engine of the loop. A stream carries 135000 packets a second of unit time, less the
//   sending engine's bandwidth reduction (+0x38, percent), 4500 packets to a frame.
// - Receive channel i (0-3), a block at 0x1420 + 0x40 i: +0x00 control (15 holds the
//   channel in reset: counts and read page 0; 18 runs it), +0x08 the group it takes,
//   +0x10 mode (0x20005 receives; 0x24005 receives too and moves the read page on by one,
//   modulo 8, at each write unless the channel is held in reset; 2 or any other value
//   stops), +0x14 the output phase, +0x1C the test point (used on channel 0). Every
//   register reads back as written except +0x00, which reads the buffer status: bits 15-0
//   packets written, bits 23-16 frames written (so bits 18-16 are the buffer being
//   written), bits 27-24 the read page.
// - A running receive channel counts the packets of every transmitted stream whose
//   destination is its group, when the receiving engine is loaded and lets the group
//   through: the four bits the group hashes to (CRC-32 of its 01-00-5E MAC address) are
//   all set in that engine's receive hash table.
// - The range overlaps the second UDP core pair (0x1400-0x147F): the cores hear every write
//   there, and a read of any address but the channels' registers above reaches them, their
//   receive counters included.
#pragma once

#include <array>
#include <cstdint>

namespace k7q::sim {

class Unit;
class ModFpga;
class UdpCores;

class Smpte2022 {
public:
    static constexpr uint32_t kFirst = 0x1400, kLast = 0x157F;
    static constexpr uint32_t kTxBase = 0x1400, kRxBase = 0x1420, kStep = 0x40;
    static constexpr int kTx = 6, kRx = 4;
    static constexpr uint64_t kPacketsPerS = 135000;
    static constexpr uint64_t kPacketsPerFrame = 4500;
    static constexpr uint32_t kCtlReset = 15, kCtlRun = 18;
    static constexpr uint32_t kModeOff = 2, kModeOn = 0x20005, kModeNextPage = 0x24005;

    struct Rx {
        uint32_t control = 0, group = 0, mode = 0, phase = 0, testPoint = 0;
        int readPage = 0;
        uint64_t packetUs = 0; // packets received, times 1e6 (packets per second x us)
        uint64_t Packets() const { return packetUs / 1000000; }
        uint32_t Status() const;
    };
    // One stream number's set-up in an engine.
    struct Stream {
        bool set = false;
        uint32_t dest = 0;
    };

    // Attaches itself to the module's register space, over the UDP cores' range.
    Smpte2022(const Unit& unit, ModFpga& fpga, UdpCores& udp);

    // State brought up to the unit clock.
    const Rx& rx(int i);
    uint32_t TxControl(int k) const { return tx_.at(k); }
    const Stream& StreamOf(int engine, int k) const { return streams_.at(engine).at(k); }
    // True when the four hash bits of the group are set in the engine's receive table.
    bool Passes(int engine, uint32_t group);

private:
    uint32_t Read(uint32_t addr, int width);
    void Write(uint32_t addr, uint32_t value, int width);
    void EngineWrite(uint32_t addr, uint32_t value);
    void Advance();
    // Packets per second arriving for a group.
    uint64_t Rate(uint32_t group);
    static bool Running(const Rx& r);

    const Unit& unit_;
    UdpCores& udp_;
    ModFpga& fpga_;
    std::array<uint32_t, kTx> tx_{};
    std::array<Rx, kRx> rx_{};
    std::array<std::array<Stream, 128>, 2> streams_{};
    std::array<uint32_t, 2> dest_{};
    uint64_t lastUs_ = 0;
};

} // namespace k7q::sim

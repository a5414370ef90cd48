// A module's four video inputs as the FPGA's receive side reports them.
//
// Model:
// - Channel c (0-3) has its registers at the addresses below + 0x800 c.
// - Lock: a channel locks once the output standard register 0x1804 has been written since
//   the module booted (power-up, a power cycle by its PIC, or a reboot of its processor
//   system); the receivers take their rate from it. Faults: a channel that never locks,
//   one that locks only once 0x1804 has been written k times since the boot.
// - 0x2000, 32-bit read: bit 0 lock; bits 7-4 AGr; bits 14-8 the CRC errors since the
//   last byte write of 1 to 0x2038 (saturating at 127); bit 15 a PVID error since then;
//   bits 31-16 Feat. Errors come from the faults: so many CRC errors and the PVID error on
//   every read, and the older counter-row faults (CRC errors per second of unit time, the
//   error flag for good, no video: the channel never locks). Other accesses of the word
//   are plain storage.
// - AGr, Feat, Ovfa and Byta belong to the FPGA image; this model reports fixed values a
//   locked input of the image shows (AGr 0xF, the four audio groups; Feat 0; Ovfa 0;
//   Byta 0x0F00, the words of one active line) and 0 on an input without lock. Tests may
//   change them in the channel state.
// - 0x2004, 32-bit read: bits 31-16 Ovfa, bits 15-0 Byta.
// - 0x2164, byte write 0x80: latches the received time code and restarts its read-out;
//   each read of 0x2140 then gives its next byte in the low 8 bits, eight in all, then 0.
//   The code is the genlock frame count (fields / 2) as sixteen BCD digits, most
//   significant byte first; an input without lock latches 0. Channel 0's 0x2140 is also
//   the time-code sender's (vidregs.h), which passes its reads on here.
// - The input delay 0x2040 / 0x2058 is the video registers' (vidregs.h).
// - The CRC monitor's byte view of 20 SDI receivers, input i: inputs 0-3 are the channels
//   above (same receivers, same lock rule) seen with a latch of their own; inputs 4-19 carry
//   a signal only where the scenario says ("sdi"). A byte write of 1 to 0x1040 + i latches
//   the errors since the last latch, which a byte read of 0x1040 + i then gives: bits 6-0
//   the CRC errors (saturating at 127), bit 7 a PVID error. Errors accrue per frame of the
//   genlock while the input is locked, as the scenario gives them. A byte read of
//   0x1020 + i gives the status: bit 5 locked, the other bits the signal kind (0 without a
//   signal); a byte written there is the input's mode byte, kept as written. Fault
//   "loses_lock": the input has its signal but never locks.
// - Receiver set-up: input i sits on transceiver channel i + 1 (or the scenario's
//   "channel"). Until the program first writes an input's mode byte after the module booted,
//   the receiver runs as the image set it up for its signal (the image also sets the
//   channel's receive rate for it at power-up). From then on it locks only
//   while its mode byte and its channel's receive rate (0x4E8 bit 3 of the channel's receive
//   bank, 1 = the lower rate) fit the signal kind: the first of the kind bits 4, 3, 7 and 1
//   that is set asks for the mode 0x80, 0xA0, 0x10 or 0x40 at the higher rate; a kind with
//   none of them is a lower-rate signal and asks for mode 0 at the lower rate.
// - 32-bit accesses of 0x1040 and 0x1044 are the channel reset masks (loopback.h) and
//   0x1020-0x1023 written in bytes are the output rate codes: both stay plain storage and
//   are logged with the generator's recorded writes (modgen.h).
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <functional>

namespace k7q::sim {

class Unit;
class ModFpga;

class VidIn {
public:
    static constexpr uint32_t kStatus = 0x2000, kCounters = 0x2004, kClear = 0x2038;
    static constexpr uint32_t kTcData = 0x2140, kTcLatch = 0x2164, kStep = 0x800;
    static constexpr uint32_t kOutStd = 0x1804;

    struct Channel {
        uint64_t sinceUs = 0; // last clear
        int reads = 0;        // status reads since the last clear
        int clears = 0;
        uint32_t agr = 0xF, feat = 0, ovfa = 0, byta = 0x0F00;
        std::array<uint8_t, 8> tc{};
        int tcNext = 8;
    };

    // bootStamp: changes whenever the module boots again.
    VidIn(Unit& unit, ModFpga& fpga, const ModuleScenario& sc, std::function<uint64_t()> bootStamp);

    bool Locked(int c);
    uint32_t Status(int c);
    // The next byte of the latched time code.
    uint32_t TcRead(int c);

    struct SdiInput {
        uint64_t sinceFrame = 0; // frame number of the last latch
        uint8_t latched = 0;
        int latches = 0;
    };
    static constexpr int kSdiInputs = 20;
    static constexpr uint32_t kSdiStatus = 0x1020, kSdiLatch = 0x1040;
    bool SdiLocked(int i);
    uint8_t SdiStatus(int i);
    // The mode byte and the rate the signal of input i asks for.
    static int ModeForKind(int kind);
    int SdiChannel(int i) const;
    bool SdiFits(int i);

    std::array<Channel, 4> ch{};
    std::array<SdiInput, kSdiInputs> sdi{};
    std::array<bool, kSdiInputs> modeWritten{}; // since the module booted
    int stdWrites = 0; // to 0x1804 since the module booted

private:
    void CheckBoot();
    void SdiLatch(int i);
    void LogGenWrite(uint32_t a, uint32_t v, int w);

    Unit& unit_;
    std::array<VidInScenario, 4> sc_;
    std::array<LinkRowScenario, 4> rowSc_;
    std::array<SdiScenario, kSdiInputs> sdiSc_;
    int slot_;
    std::function<uint64_t()> bootStamp_;
    uint64_t boot_ = 0;
};

} // namespace k7q::sim

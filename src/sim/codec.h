// The compressing codec of a video module as its registers show it.
//
// Model:
// - The codec (0x2200), encoder (0x2300) and buffer-pointer (0x2280) blocks of channels
//   0-3 (0x800 apart) and the common blocks 0x1A00, 0x1B00 and 0x1A80 are plain storage,
//   except for the registers below.
// - Run registers 0x2200 + c x 0x800 and 0x1A00: a write with bit 0 set starts the codec,
//   one with bit 0 clear stops it (the value is stored as written).
// - Encoder status 0x2300: 3 (frame done) before any start; from a start it reads 0 until
//   a frame (two genlock fields) has passed on the unit clock, then 3 again. Writes there
//   set the encoder's mode and are stored, the status read does not show them.
// - 0x1220 (record) and 0x1200 (play): while the codec runs each reads the buffer in use,
//   0 or 1, changing with every frame of the output (the engines follow the frame clock,
//   not the codec's starts); while it is stopped they read 0. Writes (the transfer
//   descriptors) are stored.
// - 0x2308, 0x2310 and 0x2338: every read gives the next slice's figure of channel 0's
//   encoder: the main and the recovery encoder's slice size in bytes, and the complexity
//   (bits 15-8) with the QP applied (bits 7-0), the fixed QP of 0x2324 while 0x2320 is 1.
//   The figures are fixed per slot and slice so that a dump can be checked.
// - Fault "codec_stuck": the status stays 0 after a start.
#pragma once

#include "sim/modfpga.h"
#include "sim/unit.h"

#include <cstdint>

namespace k7q::sim {

class Codec {
public:
    static constexpr uint32_t kRun = 0x2200;
    static constexpr uint32_t kRunCommon = 0x1A00;
    static constexpr uint32_t kChStep = 0x800;
    static constexpr uint32_t kEncStatus = 0x2300;
    static constexpr uint32_t kMainSize = 0x2308;
    static constexpr uint32_t kRecovSize = 0x2310;
    static constexpr uint32_t kFixedQpOn = 0x2320;
    static constexpr uint32_t kFixedQp = 0x2324;
    static constexpr uint32_t kGrad = 0x2338;
    static constexpr uint32_t kRecSel = 0x1220;
    static constexpr uint32_t kPlaySel = 0x1200;
    static constexpr uint32_t kDone = 3;

    Codec(Unit& unit, ModFpga& module, bool stuck);

    // Slice k's figures of this module (k counts from 0 for each register).
    uint32_t MainSize(int k) const { return 0x3000 + 0x40 * static_cast<uint32_t>(k % 16) + mod_.slot; }
    uint32_t RecovSize(int k) const { return 0x800 + 0x20 * static_cast<uint32_t>(k % 16) + mod_.slot; }
    uint32_t Grad(int k) const;

    bool running = false;
    int starts = 0; // run writes with bit 0 set since power-up

private:
    uint64_t FramesSinceStart() const;

    Unit& unit_;
    ModFpga& mod_;
    bool stuck_;
    uint64_t startField_ = 0;
    int mainReads_ = 0, recovReads_ = 0, gradReads_ = 0;
};

} // namespace k7q::sim

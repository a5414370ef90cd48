// The module processor's lightweight-bus mailbox to its two dual-port RAMs.
//
// Model (module bus addresses, reached with the bus block command):
// - 0x2E004, written as one 32-bit access: the command word. Bits 7-0 and 15-8 give the
//   DPR byte address (low byte, then the address shifted right by 8; 13 bits are used),
//   bits 23-16 the data byte, bits 31-24 the command: 1 stores the byte into the PC-side
//   DPR (the slot's mailbox, the same memory the PC pages through), 2 into the module's
//   second 8 KB DPR, 0 only places the address.
// - 0x2E008 reads the PC-side DPR byte at the address last placed, 0x2E00C the 8 KB DPR's.
// - Everything else on this bus is plain memory.
#pragma once

#include "sim/modfpga.h"

#include <array>
#include <cstdint>

namespace k7q::sim {

class HpsLw {
public:
    static constexpr uint32_t kCmdReg = 0x2E004;
    static constexpr uint32_t kRdPc = 0x2E008;
    static constexpr uint32_t kRd8K = 0x2E00C;

    HpsLw(ModFpga& module, ModFpga::Mailbox& mailbox);

    std::array<uint8_t, 8192> dpr8k{};
    int address = 0;
    int stores = 0; // bytes stored by commands 1 and 2

private:
    ModFpga& mod_;
    ModFpga::Mailbox& mb_;
};

} // namespace k7q::sim

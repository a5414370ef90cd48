// The OSD port pair of one module slot: data at the pair's first port, index at + 1.
//
// Model: the logic behind the pair keeps the index last written and a byte register per
// index. Index 0xFF is the link check: a data write while it is selected is latched;
// writing index 0xFF again restarts the read-back, in which the first data read gives
// the index byte written before that 0xFF and every later read the latched byte. The
// index port reads back the index. With no running module in the slot every read gives
// 0xFF. Fault (scenario): some bits of the data reads are stuck at 1.
#pragma once

#include "sim/modfpga.h"
#include "sim/unit.h"

#include <array>
#include <cstdint>

namespace k7q::sim {

class OsdPort : public Device {
public:
    // The pair's data port for slots 0-7.
    static constexpr std::array<int, 8> kPorts{0x308, 0x30A, 0x320, 0x322, 0x328, 0x32A, 0x330, 0x332};

    OsdPort(ModFpga& module, int dataPort, int stuckBits);
    int Read(int port) override;
    void Write(int port, int value) override;

    int DataPort() const { return data_; }

    int index = 0;
    int latched = 0;
    std::array<uint8_t, 256> regs{};

private:
    ModFpga& mod_;
    int data_;
    int stuck_;
    int before_ = 0; // the index written before the last 0xFF
    int reads_ = 0;  // data reads since that 0xFF
};

} // namespace k7q::sim

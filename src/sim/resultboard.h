// The result board of the system loop-back test, on the auxiliary pair 0x350/0x351.
//
// Model: index 0x30 latches a selector (the byte written to the data port), index 0x31
// takes the mode, and index 0x32 is the data window to the board's 256 byte registers
// while the mode is 0x1F. Registers keep what is written (254 and 255 read back, the
// presence test); register 64 becomes 1 when a clear is requested, by a test or by the
// scenario's timer on the unit clock. Every other index, and all of them when the board
// is not fitted, stays the auxiliary pair's plain register (auxregs.h).
#pragma once

#include "sim/scenario.h"
#include "sim/unit.h"

#include <array>
#include <cstdint>

namespace k7q::sim {

class AuxRegs;

class ResultBoard : public Device {
public:
    static constexpr int kSelIndex = 0x30, kModeIndex = 0x31, kDataIndex = 0x32;
    static constexpr int kMode = 0x1F;
    static constexpr int kClearReg = 64;

    ResultBoard(const Unit& unit, AuxRegs& aux, const ResultBoardScenario& sc);
    int Read(int port) override;
    void Write(int port, int value) override;

    // The board's operator asks for a counter clear.
    void RequestClear() { regs[kClearReg] = 1; }

    std::array<uint8_t, 256> regs{};
    int selector = 0;
    int mode = 0;
    int clearRequests = 0;

private:
    bool Window() const;
    void Tick();

    const Unit& unit_;
    AuxRegs& aux_;
    ResultBoardScenario sc_;
    uint64_t nextClearUs_ = 0;
};

} // namespace k7q::sim

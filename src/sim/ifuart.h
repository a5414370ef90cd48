// The module FPGA's two UARTs to the interface board (0x1380 and 0x13A0) with their shared
// baud divisor (0x13BC), and the line to the board's PIC.
//
// Model:
// - Registers of a UART at base B: B+0 write sends a character (a read answers 0, the
//   transmitter has no status); B+4 control: 3 holds the UART in reset (both FIFOs and the
//   error flags cleared, nothing received), 2 releases it; B+8 read pops the oldest
//   received character (0 when empty), writing 0x81 empties the receive FIFO and clears
//   the overflow; B+C read: bits 6-0 the receive level, bit 7 overflow, bit 8 framing
//   error; writing 1 clears both flags. 0x13BC holds the divisor: baud = 100 MHz / divisor.
// - Timing on the unit clock: a character takes 10 bits at the sender's rate. Characters
//   the PC writes queue in a transmit FIFO of 256 (more are lost) and reach the PIC one
//   after the other; the PIC's characters land in the receive FIFO of 127 when their stop
//   bit arrives (one arriving at a full FIFO is lost and sets the overflow).
// - A character is lost whenever the two ends' rates differ by more than 3 % (the sender's
//   rate when it left, the receiver's when it arrives), in both directions. Nothing raises
//   a framing error by itself; tests set the flag through the state.
// - The PIC sits on the first UART; the second (the monitor link) has nothing connected.
// - A unit reset or a loss of module supply empties both UARTs and restarts the PIC.
// - A loop plug (scenario) may stand on a UART in place of the interface board: "open"
//   takes what is sent and returns nothing; "self" returns each character to the same
//   UART's receiver; "cross" carries the first UART's characters to the first UART of the
//   slot XOR 1. A plug on the first UART replaces the PIC. A plug's faults count the
//   characters it carries: a bit inverted in every n-th, one lost, one that arrives twice,
//   one that arrives with the framing error. Characters still on the plug's line when the
//   sender is reset are dropped.
#pragma once

#include "sim/ifpic.h"
#include "sim/scenario.h"
#include "sim/unit.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace k7q::sim {

class ModFpga;

class IfUarts {
public:
    static constexpr uint32_t kUart0 = 0x1380;
    static constexpr uint32_t kUart1 = 0x13A0;
    static constexpr uint32_t kDivisorReg = 0x13BC;
    static constexpr uint32_t kFirst = 0x1380;
    static constexpr uint32_t kLast = 0x13BF;
    static constexpr int kTxFifo = 256;
    static constexpr int kRxFifo = 127;

    struct Uart {
        struct Timed {
            uint64_t at;
            uint8_t byte;
            int baud; // the sender's rate
            bool framing = false;
        };
        std::deque<Timed> toPeer, fromPeer;
        std::deque<uint8_t> rx;
        bool overflow = false;
        bool framing = false;
        bool inReset = false;
        uint64_t txFreeAt = 0, peerTxFreeAt = 0;
        int sent = 0, lost = 0; // characters the PC wrote; characters lost either way
        std::vector<uint8_t> written; // every character the PC wrote, kept while the unit traces
        LoopPlugScenario plug;
        Uart* plugTarget = nullptr; // the receiver a self or cross plug feeds
        int plugChars = 0;          // characters the plug has carried
    };

    IfUarts(const Unit& unit, ModFpga& mod, const IfBoardScenario& sc);

    uint32_t Read(uint32_t addr, int width);
    void Write(uint32_t addr, uint32_t value, int width);
    void Restart();
    int HostBaud() const { return divisor > 0 ? static_cast<int>(100000000LL / divisor) : 0; }

    uint32_t divisor = 868;
    std::array<Uart, 2> uart;
    std::unique_ptr<IfPic> pic; // null when no board is fitted
    // How many times the module's supply has gone off so far (the power PIC tells); a
    // change restarts the board.
    std::function<int()> supplyOffs;

private:
    void CatchUp();
    void PlugSend(Uart& u, uint8_t b, uint64_t at);
    static bool SameRate(int a, int b) { return a > 0 && b > 0 && std::abs(a - b) * 100 < 3 * b; }
    const Unit& unit_;
    int seenOffs_ = 0;
};

// Every slot's UARTs; a device only so that it hears the unit reset.
class IfBoards : public Device {
public:
    IfBoards(const Unit& unit, const std::vector<std::unique_ptr<ModFpga>>& modules,
             const std::array<IfBoardScenario, 8>& sc);
    int Read(int) override { return 0xFF; }
    void Write(int, int) override {}
    void UnitReset() override;
    IfUarts& slot(int m) { return *slots_.at(m); }
    // Puts the scenario's loop plugs on the UARTs.
    void SetLoopPlugs(const std::array<std::array<LoopPlugScenario, 2>, 8>& plugs);

private:
    std::vector<std::unique_ptr<IfUarts>> slots_;
};

} // namespace k7q::sim

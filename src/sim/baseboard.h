// A base board: its index/data register pair and the dual-port RAM (DPR) holding the
// mailboxes of its four module slots. Board 1 (ports 0x310/0x311) carries slots 0-3,
// board 2 (0x312/0x313) slots 4-7.
//
// Model:
// - The index port (data port + 1) selects a register, the data port reads or writes it.
//   Index 14 latches a DPR address below 0x100; index 3 latches 0x200 + the byte (the
//   windows of slots 6 and 7 at 0x240/0x260); index 12 reads or writes the DPR byte at the
//   latched address, 13 the same and then advances the address by one (wrapping at
//   0x400). Index 15 holds the DPR access type: it is recorded, and the board serves the
//   PC in either mode. Index 0 is the reset register, recorded only. Every other index is
//   a plain byte register that reads back what was written, unless another device model
//   has hooked it.
// - DPR addresses as the PC latches them: 0x00-0x1F the broadcast window (a write goes to
//   the same byte of each of the board's mailboxes and to a 32-byte broadcast area per
//   page, which a read returns); 0x2A the page register; 0x2C the doorbell; the window of
//   each of the board's slots (0x40 + 32m, or 0x180 + 32m for slots 6 and 7) shows the
//   selected page of that slot's mailbox. Every other address is plain RAM of the board.
// - Each mailbox holds 256 pages of 32 bytes; index i is page i / 32, offset i % 32. A
//   write to index 32 (the command byte) arms the slot. The doorbell rings on a write that
//   takes it from 0 to non-zero: every armed module of the board is started and all slots
//   are disarmed. A read of index 33 (the ACK byte) is a poll the module hears of.
// - A unit reset returns the index, latched address, page register, access type and
//   doorbell to 0; the RAM keeps its contents.
// - The audio registers (indexes 8-11 and the test point 255) are plain byte registers;
//   every data write to them is also recorded as (index, value), in order, so the PLL
//   steps written to the data port alone show under the index that stays selected.
#pragma once

#include "sim/modfpga.h"
#include "sim/unit.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace k7q::sim {

class BaseBoard : public Device {
public:
    static constexpr int kPages = 256;

    // number 1 or 2; modules are the board's four slots in order.
    BaseBoard(int number, const std::array<ModFpga*, 4>& modules);

    int Read(int port) override;
    void Write(int port, int value) override;
    void UnitReset() override;
    uint64_t QuietUntilUs(int port) const override {
        return port == IndexPort() ? UINT64_MAX : DataQuietUntilUs();
    }
    // The same for the data port, whichever pair reads it.
    uint64_t DataQuietUntilUs() const;

    int DataPort() const { return 0x310 + 2 * (number - 1); }
    int IndexPort() const { return DataPort() + 1; }
    int AccessType() const { return regs[15]; }
    // The index selects DPR data (12 or 13).
    bool DprData() const { return index == 12 || index == 13; }

    // The index and data lines, as the board's own pair and the PC interface drive them.
    void WriteIndex(int value) { index = value & 0xFF; }
    void WriteData(int value);
    int ReadData();
    // Lets another model (a UART behind some indexes) take over register indexes first..last.
    using RegRead = std::function<int(int index)>;
    using RegWrite = std::function<void(int index, int value)>;
    void HookRegs(int first, int last, RegRead read, RegWrite write);

    // A window of one of this board's slots.
    bool OwnsWindow(int address) const { return WindowSlot(address) >= 0; }
    // The mailbox of a unit slot that sits on this board.
    ModFpga::Mailbox& MailboxOf(int slot) { return mailbox[slot - firstSlot]; }

    int number;
    int firstSlot;
    std::array<uint8_t, 256> regs{};
    int index = 0;
    int address = 0;
    int page = 0;
    int doorbell = 0;
    int doorbells = 0; // times the doorbell rang
    std::array<ModFpga::Mailbox, 4> mailbox{};
    std::array<bool, 4> armed{};
    std::array<uint8_t, kPages * 32> broadcast{};
    std::array<uint8_t, 0x400> ram{};
    // Data writes to the audio indexes, oldest first (the last kLogCap kept).
    static constexpr size_t kLogCap = 4096;
    std::vector<std::pair<int, int>> audioWrites;

    // Finishes the module commands whose time has come, for a look at the modules' state
    // that makes no PC access.
    void Settle();

private:
    int WindowSlot(int address) const; // 0-3 on this board, or -1
    uint8_t DprRead(int address);
    void DprWrite(int address, int value);
    void MailboxWrite(int local, int i, int value);
    void Ring();

    std::array<ModFpga*, 4> modules_;
    std::array<RegRead, 256> hookRead_{};
    std::array<RegWrite, 256> hookWrite_{};
};

// The PC interface's index/data pair: 0x31E data, 0x31F index.
//
// Model: index and data writes reach both base boards, so both keep the same index,
// latched address and page. A data read is answered by the board holding the latched
// address (board 2 for the windows of slots 4-7, board 1 for all else); both boards see
// the read, so an auto-incrementing address advances on both. Reads of other registers
// come from board 1. The index port reads back the index. Data writes to indexes 8, 255,
// 0xF0 and 0xF1 (audio PLL, test point, S3 GPO routing word) are recorded as (index,
// value), in order.
class PcInterface : public Device {
public:
    static constexpr int kDataPort = 0x31E;
    static constexpr int kIndexPort = 0x31F;

    PcInterface(BaseBoard& board1, BaseBoard& board2) : b1_(board1), b2_(board2) {}

    int Read(int port) override {
        if (port == kIndexPort) return b1_.index;
        if (!b1_.DprData()) return b1_.ReadData();
        const bool second = b2_.OwnsWindow(b2_.address);
        const int v1 = b1_.ReadData();
        const int v2 = b2_.ReadData();
        return second ? v2 : v1;
    }
    // Both boards see a DPR read.
    uint64_t QuietUntilUs(int port) const override {
        if (port == kIndexPort) return UINT64_MAX;
        if (!b1_.DprData()) return b1_.DataQuietUntilUs();
        return std::min(b1_.DataQuietUntilUs(), b2_.DataQuietUntilUs());
    }
    void Write(int port, int value) override {
        if (port == kDataPort && Recorded(b1_.index)) {
            if (writes.size() >= BaseBoard::kLogCap) writes.erase(writes.begin());
            writes.emplace_back(b1_.index, value & 0xFF);
        }
        for (BaseBoard* b : {&b1_, &b2_}) {
            if (port == kIndexPort)
                b->WriteIndex(value);
            else
                b->WriteData(value);
        }
    }

    std::vector<std::pair<int, int>> writes;

private:
    static bool Recorded(int i) { return i == 8 || i == 255 || i == 0xF0 || i == 0xF1; }
    BaseBoard& b1_;
    BaseBoard& b2_;
};

} // namespace k7q::sim

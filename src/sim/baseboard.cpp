/*
 * Turns accesses to an index/data port pair into register, hook or dual-port RAM accesses. A hook
 * on the selected index goes first; otherwise indexes 12 and 13 reach the RAM at the latched
 * address, where address and page together pick a mailbox byte. Writing a command byte arms its
 * slot, and the doorbell passes each armed mailbox to its module. The module is called before its
 * mailbox byte is read or stored, so work that is due comes first.
 */
#include "sim/baseboard.h"

namespace k7q::sim {

namespace {
constexpr int kIdxReset = 0;
constexpr int kIdxAdrHi = 3;
constexpr int kIdxDataFix = 12;
constexpr int kIdxDataInc = 13;
constexpr int kIdxAdrLo = 14;

constexpr int kBroadcastEnd = 0x20;
constexpr int kPageReg = 0x2A;
constexpr int kDoorbell = 0x2C;
constexpr int kCmdIndex = 32;
constexpr int kAckIndex = 33;
constexpr int kAddressMask = 0x3FF;
} // namespace

BaseBoard::BaseBoard(int boardNo, const std::array<ModFpga*, 4>& modules)
    : number(boardNo), firstSlot(4 * (boardNo - 1)), modules_(modules) {}

int BaseBoard::Read(int port) {
    return port == IndexPort() ? index : ReadData();
}

void BaseBoard::Write(int port, int value) {
    if (port == IndexPort())
        WriteIndex(value);
    else
        WriteData(value);
}

void BaseBoard::UnitReset() {
    index = 0;
    address = 0;
    page = 0;
    doorbell = 0;
    regs[15] = 0;
}

void BaseBoard::HookRegs(int first, int last, RegRead read, RegWrite write) {
    for (int i = first; i <= last && i < 256; ++i) {
        hookRead_[i] = read;
        hookWrite_[i] = write;
    }
}

void BaseBoard::WriteData(int value) {
    value &= 0xFF;
    // Logged ahead of the hook, so writes to a hooked index are kept as well.
    if ((index >= 8 && index <= 11) || index == 255) {
        if (audioWrites.size() >= kLogCap) audioWrites.erase(audioWrites.begin());
        audioWrites.emplace_back(index, value);
    }
    if (hookWrite_[index]) return hookWrite_[index](index, value);
    switch (index) {
    case kIdxAdrLo:
        address = value;
        break;
    case kIdxAdrHi:
        // Replaces the whole latched address: 0x45 gives 0x245, and a later write to index 14 goes
        // back below 0x100.
        address = 0x200 | value;
        break;
    case kIdxDataFix:
        DprWrite(address, value);
        return;
    case kIdxDataInc:
        DprWrite(address, value);
        address = (address + 1) & kAddressMask;
        return;
    case kIdxReset:
    default:
        break;
    }
    regs[index] = static_cast<uint8_t>(value);
}

int BaseBoard::ReadData() {
    if (hookRead_[index]) return hookRead_[index](index) & 0xFF;
    if (index == kIdxDataFix) return DprRead(address);
    if (index == kIdxDataInc) {
        const int v = DprRead(address);
        address = (address + 1) & kAddressMask;
        return v;
    }
    return regs[index];
}

// Gives 0 where the read itself may act (a hook, or the advancing address), the maximum where it
// only returns stored bytes, and the module's own answer for a mailbox window.
uint64_t BaseBoard::DataQuietUntilUs() const {
    if (hookRead_[index] || index == kIdxDataInc) return 0;
    if (index != kIdxDataFix) return UINT64_MAX;
    const int a = address;
    if (a < kBroadcastEnd || a == kPageReg || a == kDoorbell) return UINT64_MAX;
    const int local = WindowSlot(a);
    if (local < 0) return UINT64_MAX;
    return modules_[local]->QuietUntilUs(page * 32 + (a & 31) == kAckIndex);
}

// Address 0x265 gives 6 + (0x25 >> 5) = 7, which is local slot 3 on board 2 and -1 on board 1.
int BaseBoard::WindowSlot(int a) const {
    int slot = -1;
    if (a >= 0x40 && a < 0x100)
        slot = (a - 0x40) >> 5;
    else if (a >= 0x240 && a < 0x280)
        slot = 6 + ((a - 0x240) >> 5);
    return slot >= firstSlot && slot < firstSlot + 4 ? slot - firstSlot : -1;
}

uint8_t BaseBoard::DprRead(int a) {
    // Page 1, offset 1 gives 33, the ACK byte; page stays within a byte because WriteData masks
    // the value.
    const int i = page * 32 + (a & 31);
    if (a < kBroadcastEnd) return broadcast[i];
    if (a == kPageReg) return static_cast<uint8_t>(page);
    if (a == kDoorbell) return static_cast<uint8_t>(doorbell);
    const int local = WindowSlot(a);
    if (local < 0) return ram[a];
    if (i == kAckIndex)
        modules_[local]->AckPolled(mailbox[local]);
    else
        modules_[local]->Settle(mailbox[local]);
    return mailbox[local][i];
}

void BaseBoard::DprWrite(int a, int value) {
    const int i = page * 32 + (a & 31);
    if (a < kBroadcastEnd) {
        broadcast[i] = static_cast<uint8_t>(value);
        for (int local = 0; local < 4; ++local) MailboxWrite(local, i, value);
    } else if (a == kPageReg) {
        page = value;
    } else if (a == kDoorbell) {
        // Only the step from 0 rings, so a second non-zero write does nothing until 0 has been
        // written.
        if (doorbell == 0 && value != 0) Ring();
        doorbell = value;
    } else if (int local = WindowSlot(a); local >= 0) {
        MailboxWrite(local, i, value);
    } else {
        ram[a] = static_cast<uint8_t>(value);
    }
}

// Settling first lets a command that is due finish on the old contents before the new byte lands.
// Broadcast writes come through here too, so one can arm all four slots.
void BaseBoard::MailboxWrite(int local, int i, int value) {
    modules_[local]->Settle(mailbox[local]);
    mailbox[local][i] = static_cast<uint8_t>(value);
    if (i == kCmdIndex) armed[local] = true;
}

void BaseBoard::Settle() {
    for (int local = 0; local < 4; ++local) modules_[local]->Settle(mailbox[local]);
}

void BaseBoard::Ring() {
    ++doorbells;
    for (int local = 0; local < 4; ++local) {
        if (!armed[local]) continue;
        armed[local] = false;
        modules_[local]->Doorbell(mailbox[local]);
    }
}

} // namespace k7q::sim

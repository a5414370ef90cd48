/*
 * Answers port accesses by deriving the vertical count from the unit clock on demand, so nothing
 * has to tick between accesses. The index port selects the register that the data port then reads
 * or writes. Counter() also raises the field interrupt flag as a side effect, which is why reads
 * of the flags go through it. The identity port depends on the reset state and a busy deadline
 * instead.
 */
#include "sim/genlock.h"

#include "sim/unitctl.h"

namespace k7q::sim {

namespace {
const int kLinePeriod[8] = {8580, 8640, 4004, 4800, 3003, 3600, 2002, 2400};
// Output codes 8-15 time like these codes 0-7.
const int kTimingOf[16] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 7, 2, 3, 4, 5, 6, 7};
} // namespace

Genlock::Genlock(Unit& unit, const GenlockScenario& sc) : unit_(unit), sc_(sc) {
    for (const auto& [i, v] : sc_.registers) regs[i & 0xFF] = static_cast<uint8_t>(v);
    busyUntilUs_ = unit_.NowUs() + static_cast<uint64_t>(sc_.resetBusyMs) * 1000;
}

void Genlock::Counter(int& line, int& field) {
    int code = kTimingOf[regs[8] & 0xF];
    bool fifty = code & 1;
    uint64_t ticks = sc_.counterStuck ? 0 : unit_.NowUs() * 135;
    uint64_t fieldTicks = fifty ? 2'700'000 : 2'252'250;
    // With code 0 a field is 2,252,250 / 8580 = 262.5 lines; with code 4 it is 750, so the line
    // shown stops at 511.
    uint64_t fieldNo = ticks / fieldTicks;
    uint64_t l = (ticks % fieldTicks) / kLinePeriod[code];
    line = l > 511 ? 511 : static_cast<int>(l);
    field = static_cast<int>(fieldNo & 1);
    // Several fields passing between two looks raise the flag just once.
    if (fieldNo != lastFieldSeen_) {
        lastFieldSeen_ = fieldNo;
        intFlags |= 1;
    }
}

// Leaves lastFieldSeen_ alone, so asking for the field number does not raise the interrupt flag.
uint64_t Genlock::FieldNo() const {
    const bool fifty = kTimingOf[regs[8] & 0xF] & 1;
    const uint64_t ticks = sc_.counterStuck ? 0 : unit_.NowUs() * 135;
    return ticks / (fifty ? 2'700'000 : 2'252'250);
}

int Genlock::ReadReg(int i) {
    bool present = sc_.inputStd >= 0;
    bool locked = present && sc_.locked;
    switch (i) {
    case 0:
    case 1: {
        if (i == 0) return latchedLine_ & 3;
        int line = 0, field = 0;
        Counter(line, field);
        latchedLine_ = line;
        return field << 7 | (line >> 2);
    }
    case 2: return locked ? 0x30 : present ? 0x10 : 0x00;
    case 3: return locked ? 0x07 : 0x00;
    case 6: return sc_.ptpInfo;
    case 18: return 0xC0 | (locked ? 0x30 : 0) | (present ? 0x08 | (sc_.inputStd & 7) : 0);
    case 20: {
        int line = 0, field = 0;
        Counter(line, field);
        return intFlags;
    }
    default: return regs[i];
    }
}

int Genlock::Read(int port) {
    if (!sc_.fitted) return 0xFF;
    switch (port - kBase) {
    case 0: return ReadReg(index);
    case 1: return index;
    case 3:
        if (sc_.neverBack || unit_.control().resetHeld || unit_.NowUs() < busyUntilUs_) return 0xFF;
        return sc_.identity;
    default: return 0xFF;
    }
}

void Genlock::Write(int port, int value) {
    if (!sc_.fitted) return;
    switch (port - kBase) {
    case 0:
        ++writes;
        if (index == 20)
            intFlags &= ~value;
        else
            regs[index] = static_cast<uint8_t>(value);
        break;
    case 1: index = value & 0xFF; break;
    default: break;
    }
}

void Genlock::UnitReset() { busyUntilUs_ = unit_.NowUs() + static_cast<uint64_t>(sc_.resetBusyMs) * 1000; }

} // namespace k7q::sim

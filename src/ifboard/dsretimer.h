// The four-channel retimer of the interface boards, reached register by register through
// the board's PIC in debug mode: the eye capture of either board family and the channel
// set-up of the ZQVA retimer menu. The caller enters and leaves debug mode.
//
// Register 0xFF selects a channel's page (channel + 4); the capture and the set-up write it
// first and leave the page they chose in force. The screens of both families reach the
// channels through the page and write routines here.
#pragma once

#include "ifboard/i2cpic.h"
#include "module/df410.h"
#include "module/eyeplot.h"

#include <array>
#include <initializer_list>
#include <span>

namespace k7q {

// One masked register write: only the bits of mask take value's bits.
struct DfWrite {
    int reg, mask, value;
};
using DfWrites = std::span<const DfWrite>;

// Selects channel 0-3's page of the retimer at addr8.
bool DfPage(const I2cPicBus& b, int addr8, int ch);
// The writes in order; false at the first that fails (the transfer layer has shown it).
bool DfWrAll(const I2cPicBus& b, int addr8, DfWrites writes);
inline bool DfWrAll(const I2cPicBus& b, int addr8, std::initializer_list<DfWrite> writes) {
    return DfWrAll(b, addr8, DfWrites(writes.begin(), writes.size()));
}
// Channel ch's page, then the writes; false at the first transfer that fails.
bool DfChannelWrites(const I2cPicBus& b, int addr8, int ch, DfWrites writes);
inline bool DfChannelWrites(const I2cPicBus& b, int addr8, int ch, std::initializer_list<DfWrite> writes) {
    return DfChannelWrites(b, addr8, ch, DfWrites(writes.begin(), writes.size()));
}

// A rate preset on all four channels: each channel's page, the values into registers
// 0x60-0x64, 0x09 and 0x18 in that order, then a CDR reset pulse. A chip that does not
// answer costs one message: the first failure ends it.
void DfRatePreset(const I2cPicBus& b, int addr8, const std::array<int, 7>& values);
// Manual CTLE on the channel whose page is selected: adaptation off, then the value into
// the three CTLE registers.
std::array<DfWrite, 4> DfManualCtle(int value);
// The ZQVA board types that carry the retimer (at address 0x30 on bus 0): 8Z, 9W8Z, RWN and
// J2f6Z. Another board has none to ask.
constexpr bool DfBoardType(int type) {
    return type == 4 || type == 5 || type == 64 || type == 128;
}
// The de-emphasis setting 0-15 of the register 0x15 value r (bits 2-0 and bit 6).
constexpr int DfDeEmphasis(int r) {
    return (r & 7) << 1 | (r >> 6 & 1);
}

// Captures the eye of channel 0-3 of the retimer at addr8 on a ZQVA board's PIC bus into
// columns 0-63 of rows 0-63 of m. range: 0-3 fixed vertical range, 4 automatic; eomSet
// goes to register 0x2A; wordsPerRead counts are read per transaction and must divide 64
// (refused with a message before anything is written otherwise). The capture stops at its
// first failed transaction (one message); counts not read are 0. True when every
// transaction went through.
bool Zqva_DF410_Eom(int& Sx, int bus, int addr8, int channel, int range, int eomSet, int wordsPerRead,
                    EomMatrix& m);
// The same capture on the current module's TQVA board: address 0x30 on bus gPicI2cBus,
// one whole row per read.
bool Tqva_DF410_Eom(int channel, int range, int eomSet, EomMatrix& m);
// Sets channel 0-3 up for the menu's data mode; only bits 4-0 of the two mode values reach
// the device. Stops at the first write that fails (its message shown).
void Zqva_DF410_ChIni(int& Sx, int bus, int addr8, int channel, int mode0, int mode1);

} // namespace k7q

// The four-channel retimer of the interface boards, reached register by register through
// the board's PIC in debug mode: the eye capture of either board family and the channel
// set-up of the ZQVA retimer menu. The caller enters and leaves debug mode.
//
// Register 0xFF selects a channel's page (channel + 4); every routine here writes it first
// and leaves the page it chose in force.
#pragma once

#include "module/eyeplot.h"

namespace k7q {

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

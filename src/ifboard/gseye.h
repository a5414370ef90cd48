// The GS chips' eye monitor: the PIC measures one chip and streams 63 columns of 64 rows
// back in length-prefixed blocks (0 ends the stream, 0xFFFF is the chip's refusal).
#pragma once

#include "hwaccess/ifuart.h"
#include "ifboard/chipeye.h"

namespace k7q {

// Cells the last command did not cover read this: they were not measured.
constexpr int32_t kGsEyeNotMeasured = 0xFFFF;
// Bytes the last command stored in gEomBuf (at most its 32768).
int GsEomBytes();

void LinkGsEomCmd(const IfLink& l, int unit, int p1, int p2, int p3, int p4, int p5, int p6);
void Zqva_GS_EOM_Cmd(int& Sx, int unit, int p1, int p2, int p3, int p4, int p5, int p6);
void Tqva_GS_EOM_Cmd(int unit, int p1, int p2, int p3, int p4, int p5, int p6);

// Columns 31 down to -31 of all rows from one measurement; the ZQVA capture also centres
// the rows on the opening. True when the chip sent the whole eye; false when it refused or
// sent less.
bool Zqva_GS_Eye(int& Sx, int unit, ChipEye& m);
bool Tqva_GS_Eye(int unit, ChipEye& m);
// Rotates every column so that the run of rows open at the centre phases sits in the middle.
void Zqva_GS_EyeCentre(ChipEye& m);

} // namespace k7q

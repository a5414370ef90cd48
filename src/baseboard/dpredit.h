// The two faces of a module's dual-port RAM (DPR): hex editors, fills, random-pattern
// checks, the FPGA test area and a page dump of the PC face.
#pragma once

#include <string>

namespace k7q {

void Dpr_EditPc(const std::string& title, int& viewOfs, int& module);
void Dpr_EditFpga(int& viewOfs, int& module);
// mode 0 zeros, 1 address pattern (pages 0-255), 2 random pattern (pages 4-255).
void Dpr_FillPc(int mode, int module);
// The random-pattern checks count the bytes that differ from the pattern; kNotCompared when
// some of the memory could not be read (the module stopped answering, no module to read):
// what was not read is neither an error found nor a pass.
constexpr int kNotCompared = -1;
void Dpr_ChkRndPc(int module, int& errors);
// mode 0 zeros, 1 address pattern (offsets 0-8191), 2 random over 128-8191, 3 random over
// 7168-7679; on the selected module.
void Dpr_FillFpga(int mode, int module);
void Dpr_ChkFpga(int range, int module, int& errors);
void Dpr_TstAreaFpga(int mode);
void Dpr_PageDump();

// PC-face window base of slot m.
int DprWindow(int m);
// The slot the PC-face tools work on: the selected one, or with all or no module selected
// the first active slot, which is then selected. -1 when no module is active.
int DprFaceSlot();
// The next byte of the seeded generator.
int RndByte();

} // namespace k7q

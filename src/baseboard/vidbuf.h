// The video buffer menu: freeze and run, the ID FIFO, the error flags, macroblock fills
// through the macroblock FIFO and the macroblock analyser.
#pragma once

#include <cstdint>

namespace k7q {

void T9b_VidBufMenu();
// Fills blocks of the selected module through the FIFO (set up beforehand), row by row;
// a key (consumed) stops it after the current row.
void VidBuf_FillMb(int x0, int nx, int y0, int ny, int mode);
// Word k (0-255) of the block at block column x and block row y in a fill mode.
uint32_t VidBuf_MbWord(int x, int y, int k, int mode);

} // namespace k7q

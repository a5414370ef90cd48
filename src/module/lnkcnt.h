// The link counters line: a small block of one module's link error counters drawn at a
// screen position, accumulated between calls or cleared.
#pragma once

namespace k7q {

// Counter sources (bits 7-0 of the mode word; bits 15-8 give a block number).
constexpr int kLnkSrcVideo = 1, kLnkSrcHps = 2, kLnkSrcUdp = 3, kLnkSrcBlock = 4, kLnkSrcRcfg = 5;

// clear = 1 resets the totals (the UDP cores: their statistics, and then draws).
void QZ27x_DisLnkCnt(int& Sx, int row, int col, int mode, int clear);

} // namespace k7q

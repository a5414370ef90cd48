// The CRC and payload-identifier error monitor of the base FPGA's SDI inputs.
#pragma once

namespace k7q {

// One line per input 0 to inputs - 1 (at most 20; inputs 10 and 11 have none) from row:
// accumulated CRC and PVID errors and the status byte. header 1 draws the labels, clear 1
// restarts the totals of the inputs treated; both are 0 on return. The totals are kept for
// the whole run and shared by every caller.
void ChkSdiCrc(int& row, int& inputs, int& header, int& clear);

} // namespace k7q

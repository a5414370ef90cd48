// Module FPGA register menus.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void QZ27t_FpgaMenu(int& Sx);
// Live CRC and payload-ID totals of the first four channel checkers of up to four modules.
void QZ27t_VidStatus(int Sx, const std::string& title, int chkBase, int std);
void QZ27t_ChkLnkMenu(int& Sx);

} // namespace k7q

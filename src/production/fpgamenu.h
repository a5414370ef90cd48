// Module FPGA register menus.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void QZ27t_FpgaMenu(int& Sx);
void QZ27t_ChkLnkMenu(int& Sx);

} // namespace k7q

// The transceiver and 10GbE test menu of the base-board FPGA.
#pragma once

#include <string>

namespace k7q {

void TestMainMenu();

} // namespace k7q

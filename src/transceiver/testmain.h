// The debug menu of the base FPGA: raw registers, transceiver tools, input detection,
// CRC monitor, pattern generator, temperature, fPLL, burst and DMA tests, 10GbE menus.
#pragma once

namespace k7q {

void TestMainMenu();

} // namespace k7q

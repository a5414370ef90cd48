// The SDI-over-IP 10GbE menu of the base FPGA: the 10GbE test keys, the SMPTE 2022 transmit
// and receive channels, their packet-buffer screen and the test point.
#pragma once

namespace k7q {

void Test10GbeMenu();

// The menu's first form, kept for its two tools that the live menus lack: the triggered
// adaptation modes and the eye sweep into "odi.txt" (channels 11 and 12). No menu opens it.
void Test10GbeMenuOld();

} // namespace k7q

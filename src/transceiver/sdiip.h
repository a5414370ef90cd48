// The SDI-over-IP 10GbE menu of the base FPGA.
#pragma once

namespace k7q {

void Test10GbeMenu();

} // namespace k7q

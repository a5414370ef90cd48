// The 10GbE test menu of the base FPGA.
#pragma once

namespace k7q {

void Tst10GbeMenu1();

} // namespace k7q

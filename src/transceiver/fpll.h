// The PLLs of the base FPGA: the 10 GbE link rate (fPLL, ATX PLL and the receive CDR of the
// two links), the first fPLL's dividers, and its charge-pump and loop-filter register.
#pragma once

namespace k7q {

// speed 0: 10312.5 Mbit/s, any other: 12890.625 Mbit/s.
void Set_10GbeSpeed(int speed);
void Fpll_Value();
void Adj_FpllCp();
void Fpll_SetMNC(int m, int n, int c0, int c1);

} // namespace k7q

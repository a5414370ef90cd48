// Transceiver initialisation for IP streaming on the interface-board links.
#pragma once

namespace k7q {

// Full initialisation of channels 17 (modules of maskA) and 19 (maskB): UDP cores off,
// PLLs and CDRs, PMA, the interface board and DFE. Speed 5 runs the links at 10G with
// fixed settings, 7 at 12.5G with the EEPROM preset given; verbose 1 shows each step.
void T9b1719_GxIP_FullIni(int Sx, int maskA, int maskB, int speed, int preset, int verbose);

} // namespace k7q

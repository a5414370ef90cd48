// Transceiver initialisation for IP streaming on the interface-board links.
#pragma once

#include "ifboard/ipconfig.h"

namespace k7q {

// The links of the masks brought up from a set that is ready, their UDP cores already
// stopped: PLLs and CDRs of the modules of modMask, PMA, the interface boards (configuration
// code `code` in their window) and DFE, then at 12.5G the user calibration.
void T9b1719_GxIP_IniChain(int& Sx, const LinkMasks& masks, int modMask, int speed, int code, GpDBTable& gp,
                           FdfeDBTable& fdfe, TqvaDBTable& tqva, FpmaDBTable& fpma, int verbose);

// Full initialisation of channels 17 (modules of maskA) and 19 (maskB): UDP cores off,
// PLLs and CDRs, PMA, the interface board and DFE. Speed 5 runs the links at 10G with
// fixed settings, 7 at 12.5G with the EEPROM preset given; verbose 1 shows each step.
void T9b1719_GxIP_FullIni(int Sx, int maskA, int maskB, int speed, int preset, int verbose);

} // namespace k7q

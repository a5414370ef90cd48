// Transceiver initialisation for IP streaming on the interface-board links.
#pragma once

namespace k7q {

// Full initialisation of channels 17 and 19 of every active module in maskA OR maskB;
// speed 5 runs the links at 10G, 7 at 12.5G.
void T9b1719_GxIP_FullIni(int Sx, int maskA, int maskB, int speed, int mode, int flag);

} // namespace k7q

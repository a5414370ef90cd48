#include "ifboard/gxip.h"

namespace k7q {

// The IP link set-up arrives with the interface-board IP tools; until then the
// transceiver initialisation hands these links over and nothing is done to them.
void T9b1719_GxIP_FullIni(int, int, int, int, int, int) {}

} // namespace k7q

#include "production/fpgamenu.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void QZ27t_FpgaMenu(int& Sx) {}

void QZ27t_ChkLnkMenu(int& Sx) {}

} // namespace k7q

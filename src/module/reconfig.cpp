#include "module/reconfig.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void QZ27x_LdOdiTbl() {}

void QZ27x_LdRxRateTbl() {}

void QZ27x_ReCal(int& Sx, int lch, int side) {}

} // namespace k7q

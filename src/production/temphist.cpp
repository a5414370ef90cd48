#include "production/temphist.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void T9b_GetHistTempData(int sel, int layers) {}

void SaveTempHist() {}

void BurnTempHist() {}

void SaveTempLogInfo(int block) {}

} // namespace k7q

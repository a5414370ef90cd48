#include "production/looptests.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void TstLpTsd(int& Sx) {}

void TstLp3G(int& Sx) {}

void TstLp6G(int& Sx) {}

void TstLp12G(int& Sx) {}

void TstLpxG(int& Sx) {}

void TstLpSys(int& Sx) {}

void TstSfpAdp(int& Sx) {}

void TstCodLnk(int& Sx) {}

void TstAuto6G(int& Sx) {}

} // namespace k7q

#include "baseboard/ctrlregs.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void T9b_SetReg11(int mode, int word, int interactive) {}

void T9b_SetFan(int a, int b, int c) {}

} // namespace k7q

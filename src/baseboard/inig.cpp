#include "baseboard/inig.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void T9b_IniGAll(int play, int std, int r, int s, int p2) {}
void T9b_ChkDdrMenu() {}

} // namespace k7q

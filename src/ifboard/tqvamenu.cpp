#include "ifboard/tqvamenu.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void Tqva_Menu() {}
void Tqva_GS_EditReg(int& channel) {}

} // namespace k7q

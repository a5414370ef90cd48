#include "ifboard/zqvatop.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void Zqva_TopMenu(int& Sx) {}

} // namespace k7q

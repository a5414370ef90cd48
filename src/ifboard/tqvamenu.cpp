#include "ifboard/tqvamenu.h"

namespace k7q {

void Tqva_Menu() {}
void Tqva_IoCfgMenu() {}
void Tqva_RedetectAll() {}

} // namespace k7q

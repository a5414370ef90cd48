#include "ifboard/zqvatop.h"

namespace k7q {

void Zqva_TopMenu(int&) {}
void Zqva_EBxMenu(int&) {}

} // namespace k7q

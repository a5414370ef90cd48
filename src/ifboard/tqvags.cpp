#include "ifboard/tqvags.h"

namespace k7q {

void Tqva_GS_Menu() {}
void Tqva_GS_EditReg(int&) {}

} // namespace k7q

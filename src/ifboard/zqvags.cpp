#include "ifboard/zqvags.h"

namespace k7q {

void Zqva_GS_Menu(int&, int, const std::string&) {}
void Zqva_GS_EditReg(int&, int, int, int, const std::string&, int) {}

} // namespace k7q

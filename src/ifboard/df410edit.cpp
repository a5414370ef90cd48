// The register and eye screens of the retimer boards.
#include "ifboard/df410.h"

namespace k7q {

void Tqva_DF410_EditReg8Z() {}
void Tqva_DF410_EditReg9W8Z() {}
void Zqva_DF410_EditReg(int&) {}

} // namespace k7q

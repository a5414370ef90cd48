#include "ifboard/sfpstatus.h"

namespace k7q {

void T9b_SfpStatus(int&, int, int) {}
void T9b_EyesAllMod(int&, int) {}

} // namespace k7q

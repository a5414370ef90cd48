#include "ifboard/iptest.h"

namespace k7q {

void Zqva_T9b_TstIP(int&, int&, int&) {}

} // namespace k7q

// The retimer status log.
#include "ifboard/df410.h"

namespace k7q {

void Zqva_DF410_Debug(int&, int&, int&, int&) {}

} // namespace k7q

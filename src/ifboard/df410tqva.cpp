// The TQVA retimer board's menu (T9B_8Z).
#include "ifboard/chipmenus.h"
#include "ifboard/df410.h"

namespace k7q {

void Tqva_DF410_Menu() {}

} // namespace k7q

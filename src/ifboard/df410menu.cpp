// The ZQVA retimer menu: the target, the position table, the board's I2C tools.
#include "ifboard/chipmenus.h"
#include "ifboard/df410.h"

namespace k7q {

void Zqva_DF410_ChLabel(int&, int&, int&, int&, int&, int&, std::string&, int&, int& found) {
    found = 0;
}

void Zqva_DF410_Menu(int&, int&, int&) {}

} // namespace k7q

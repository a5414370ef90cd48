// The ZQVA retimer and module transceiver screen.
#include "ifboard/df410.h"

namespace k7q {

void Zqva_DF410_Screen(int&, int&, int&, int&, int&, std::string&, int&, int& request) {
    request = 0;
}

} // namespace k7q

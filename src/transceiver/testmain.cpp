#include "transceiver/testmain.h"

namespace k7q {

void TestMainMenu() {}

} // namespace k7q

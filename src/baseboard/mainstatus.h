// The status header of the main menu (rows 1 to 13).
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void DisMainStatus(int& dumpAddr, int& unused);

} // namespace k7q

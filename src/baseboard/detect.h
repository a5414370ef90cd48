// Base-board and module detection.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void T9b_DetectHw();
void T9b_StatusPanel(int c1, int c2, int c3);

} // namespace k7q

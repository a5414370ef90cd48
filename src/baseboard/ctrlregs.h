// Base-board control registers: register 11 and the fan controller.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void T9b_SetReg11(int mode, int word, int interactive);
void T9b_SetFan(int a, int b, int c);

} // namespace k7q

// The module power-PIC menu and the voltage monitor of one module.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void Qz27tPicMenu();
// The monitor of the current module; E changes the VCore choice for the caller too.
void Qz27tVoltMon(int& vcore);

} // namespace k7q

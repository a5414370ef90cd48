// The module power-PIC menu.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void Qz27tPicMenu();

} // namespace k7q

// The interface-board top menu.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void Zqva_TopMenu(int& Sx);

} // namespace k7q

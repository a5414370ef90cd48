// Genlock video-standard screen.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void T9bGlk_StdMenu();

} // namespace k7q

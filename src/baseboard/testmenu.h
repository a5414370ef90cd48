// The base-board test screen.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void T9b_TestMenu();

} // namespace k7q

// Live temperature screen.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void TempMonitoring();

} // namespace k7q

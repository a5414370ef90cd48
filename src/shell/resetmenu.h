// The reset menu.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void ResetMenu();

} // namespace k7q

// The parameter menu.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void ParamMenu();

} // namespace k7q

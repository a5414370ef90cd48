// The generic base-board test menu.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void T9b_GenTestMenu();

} // namespace k7q

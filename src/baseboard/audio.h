// The audio menus.
#pragma once

#include <string>

namespace k7q {

void T9b_AudioMenu();

} // namespace k7q

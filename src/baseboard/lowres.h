// The low-resolution video and audio menu.
#pragma once

#include <string>

namespace k7q {

void T9b_LowResMenu();

} // namespace k7q

// The video buffer menu.
#pragma once

#include <string>

namespace k7q {

void T9b_VidBufMenu();

} // namespace k7q

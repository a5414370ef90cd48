// Codec buffer access and its editor.
#pragma once

#include <string>

namespace k7q {

void T9b_CodBufMenu();

} // namespace k7q

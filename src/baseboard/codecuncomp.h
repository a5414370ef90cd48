// The uncompressed codec menu.
#pragma once

#include <string>

namespace k7q {

void T9b_CodecUncompMenu();

} // namespace k7q

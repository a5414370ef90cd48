// The codec test menu.
#pragma once

#include <string>

namespace k7q {

void T9b_CodecMenu();

} // namespace k7q

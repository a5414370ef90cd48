// The effect menu.
#pragma once

#include <string>

namespace k7q {

void T9b_EffectMenu();

} // namespace k7q

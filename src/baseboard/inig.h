// The video generators of all modules for an output standard.
#pragma once

namespace k7q {

void T9b_IniGAll(int play, int std, int r, int s, int p2);

} // namespace k7q

// The video monitor of the module stress loops.
#pragma once

#include <string>

namespace k7q {

// Shows the video status under the key line until a key; count is the number of
// re-initialisations it needed and key the key that ended it.
void T9b_VidMonitor(const std::string& help, int& firstMod, int& mode, int& count, std::string& key);

} // namespace k7q

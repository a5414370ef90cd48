// The live video input monitor and the status panels.
#pragma once

#include <string>

namespace k7q {

void T9b_VidMonitor(const std::string& help, int& firstMod, int& mode, int& count, std::string& key);
void T9b_VideoStatus();

} // namespace k7q

#include "baseboard/vidmon.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void T9b_VidMonitor(const std::string& help, int& firstMod, int& mode, int& count, std::string& key) {}
void T9b_VideoStatus() {}

} // namespace k7q

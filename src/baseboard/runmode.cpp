#include "baseboard/runmode.h"

// Not built yet: these arrive with their own screens and protocols.

namespace k7q {

void T9bRunModeMod(int mode) {}

void T9b_RdUcStatus(std::string& status, std::string& slots, int& notReady) {
    status.clear();
    slots = "--------";
    notReady = 0;
}

void T9b_WaitQz27tBoot(const std::string& prefix) {}

} // namespace k7q

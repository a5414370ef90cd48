#include "baseboard/vidmon.h"

// Not built yet: arrives with the video monitor screen.

namespace k7q {

void T9b_VidMonitor(const std::string& /*help*/, int& /*firstMod*/, int& /*mode*/, int& count,
                    std::string& key) {
    count = 0;
    key = "";
}

} // namespace k7q

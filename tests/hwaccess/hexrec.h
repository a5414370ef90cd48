// Intel HEX records for test images.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace k7q::test {

// One Intel HEX record with its checksum.
inline std::string HexRec(int type, int addr, const std::vector<int>& data) {
    char buf[16];
    int sum = static_cast<int>(data.size()) + (addr >> 8 & 0xFF) + (addr & 0xFF) + type;
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<int>(data.size()), addr & 0xFFFF, type);
    std::string r = buf;
    for (int b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        r += buf;
        sum += b;
    }
    std::snprintf(buf, sizeof buf, "%02X", (-sum) & 0xFF);
    return r + buf;
}

} // namespace k7q::test

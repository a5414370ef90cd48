// The GSPI frames (ESC 0x0E, 6 bytes) among the bytes the PC sent to a PIC, decoded.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace k7q::test {

struct GsFrame {
    int read, flag30, unit, addr, data;
    bool operator==(const GsFrame&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const GsFrame& f) {
    return os << (f.read ? "R" : "W") << (f.flag30 ? "*" : "") << " u" << f.unit << " " << std::hex << f.addr
              << "=" << f.data << std::dec;
}

inline std::vector<GsFrame> GsFrames(const std::string& s) {
    std::vector<GsFrame> out;
    // The cast keeps bytes above 0x7F from turning negative, which would spoil the shifts below.
    auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    // Nine bytes make a frame, three of header and six of payload; one cut short at the end is
    // left out.
    for (size_t i = 0; i + 9 <= s.size(); ++i) {
        if (at(i) != 0x1B || at(i + 1) != 0x0E || at(i + 2) != 6) continue;
        const int b0 = at(i + 3), b1 = at(i + 4);
        // The unit straddles two bytes: A0 80 73 04 00 00 gives read 1, unit 1, address 0x7304,
        // data 0.
        out.push_back({b0 >> 7, b0 >> 6 & 1, (b0 & 0x0F) << 1 | b1 >> 7,
                       (b1 & 0x7F) << 16 | at(i + 5) << 8 | at(i + 6), at(i + 7) << 8 | at(i + 8)});
        // With the loop's own step this passes the whole frame, so payload bytes resembling a
        // header start no second one.
        i += 8;
    }
    return out;
}

} // namespace k7q::test

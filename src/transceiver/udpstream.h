// The two UDP/IP streaming engines of the base FPGA (SFP1 at 0x1300, SFP2 at 0x1340) and
// the multicast group hash of their receive filters.
#pragma once

#include <array>
#include <cstdint>

namespace k7q {

// Sets both engines up and starts the loop stream between them (progress from row 18).
void Udp_StreamLoop();

// IPv4 multicast group -> the four (row, mask) pairs of the receive hash table; prints the
// CRC and FCS lines at the cursor.
void McastHash(std::array<uint8_t, 4>& group, std::array<uint8_t, 4>& rows, std::array<uint32_t, 4>& masks);

} // namespace k7q

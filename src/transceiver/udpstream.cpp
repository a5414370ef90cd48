#include "transceiver/udpstream.h"

namespace k7q {

void Udp_StreamLoop() {}
void McastHash(std::array<uint8_t, 4>&, std::array<uint8_t, 4>&, std::array<uint32_t, 4>&) {}

} // namespace k7q

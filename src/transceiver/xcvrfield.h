// The analog settings of a base-FPGA transceiver channel as numbered fields: 0-3 the
// transmit pre-emphasis taps, 4 VOD, 5 DC gain, 6 AC gain, 7 VGA gain, 8-18 DFE taps 1-11.
#pragma once

#include <cstdint>

namespace k7q {

// One field on an explicit target; a field outside 0-18 only requests and releases the bus.
void Wr_Emphasis(int target, int field, int16_t value);
// As Wr_Emphasis on the channel's side: fields 0-4 transmit, the others receive.
void Wr_EmphasisGxb(int channel, int field, int16_t value);
// Fields 0-7 read back as signed values; another leaves value alone and says so.
// The transmit fields 0-4 on the channel's transmit side, then the receive gains 5-7 on its
// receive side.
void Wr_EmphasisPreset(int channel, const int16_t (&tx)[5], const int16_t (&rx)[3]);
// False when a register did not come: value is then left as it was.
bool Rd_Emphasis(int channel, int field, int32_t& value);

} // namespace k7q

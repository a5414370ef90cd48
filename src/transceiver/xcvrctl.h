// One aspect at a time of a base-FPGA transceiver channel: receive rate, reverse serial
// loop-back, transmit PLL choice, calibration status and request, one point of the on-die
// eye instrument, adaptation start and the adapted DFE taps.
//
// Channels are 0-23; another is refused with "<routine> - Invalid channel: ". A flag counts
// as set only when it is exactly 1.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// The bound of the adaptation wait: reads of 0x400, Esc gives up sooner.
constexpr int kGxbAdaptReads = 30000;

void Gxb_SetRxRate(int channel, int flag);
void Gxb_SetRxRateIn(int channel, int flag);
// type 1 pre-CDR, 2 post-CDR, any other off.
void Gxb_SetLoopback(int channel, int type);
void Gxb_SelTxPll(int channel, int select);
// mode 2 receive, 3 transmit; 0 and 1 are not served; 4 and up show the target selected last.
void Gxb_CalStatus(int channel, int mode);
void Gxb_ReCalReq(int channel, int mode);
// The caller has selected the receive side, requested the bus and enabled the instrument.
// False (count left as it was) when a read of the monitor did not come.
bool Gxb_OdiCount(int vIndex, int phase, uint32_t& count);
// taps 0, 3, 7 or 11 (any other value as 0). True when the adaptation ran to its end.
bool Gxb_Adapt(int channel, int taps);
// Waits for the adaptation started on the target selected last to end (0x400 bit 6 clear),
// a dot a read if asked; a time-out, or Esc, shows "TimeOut <name> - Rd @0x400=0x..". True
// only when it ended: after a time-out, Esc or a read that did not come, the taps are no
// adaptation's result.
bool Gxb_WaitAdapt(const std::string& name, bool dots);
// The receive equaliser's bandwidth, slew rate and termination for the fast links.
void Gxb_EqPreset(int channel);
void Gxb_PrintDfe(int channel);

} // namespace k7q

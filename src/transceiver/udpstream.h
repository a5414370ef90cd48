// The two UDP/IP streaming engines of the base FPGA (SFP1 at 0x1300, SFP2 at 0x1340) and
// the multicast group hash of their receive filters.
//
// An engine is loaded in two halves around the caller's own set-up of its SFP: the command
// byte 2k and control 135 first, then its MAC and IPv4 addresses and control 128; after the
// physical link has had its time, control 640. A stream is set up with the command byte 2k,
// control 384, ports, destination and stream number k, then started with 2k + 1.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "module/udpcore.h"

namespace k7q {

constexpr int kSfp1Engine = 0x1300, kSfp2Engine = kUdpCore1;
// The base FPGA's SFP switch word.
constexpr int kSfpSwitchReg = 0x100C;
// Stream numbers of the test streams.
constexpr int kSfp1Stream = 4, kSfp2Stream = 3;
// First half of an engine's load: command byte 2k (stream k stopped), control 135.
void Udp_EngineReset(int base, int stream);
// Second half: MAC (OUI, 02, C0, node), own IP 192.168.0.node, mask, gateway, control 128.
void Udp_EngineAddr(int base, int node);
// "Wait n seconds so that SFPx physical link,... has time to establish !" on the next line,
// then the full wait, which no key shortens.
void Udp_LinkWait(int sfp, int seconds);
// Sets up stream k towards dest: command byte 2k, control 384 (Udp_StreamBegin), then
// ports, destination and stream number (Udp_StreamTarget).
void Udp_StreamSetup(int base, int stream, uint32_t dest);
void Udp_StreamBegin(int base, int stream);
void Udp_StreamTarget(int base, int stream, uint32_t dest);
// Command byte 2k + 1: stream k runs.
void Udp_StreamStart(int base, int stream);

// NoStatus: the status register did not come; the module's failure has had its message,
// and nothing is said of the link.
enum class UdpStreamState { Ready, LinkDown, ArpError, NoStatus };
// The status of the stream just set up. An unanswered ARP request runs the wait: at most
// 2047 re-triggers of the stream number, each attempt shown on `row` as the text, the
// attempt and " request unanswered!". A link that drops during the wait is a link error.
UdpStreamState Udp_StreamCheck(int base, int stream, int row, const std::string& text);
// The line of a failed check: the prefix, then "Linkstatus error!" or "ARP request error!".
void Udp_PrintStreamFailure(UdpStreamState state, const std::string& prefix);

// Sets both engines up and starts the loop stream between them (progress from row 18).
void Udp_StreamLoop();
// The same, with the SFP's own set-up (sfp 1 or 2) run after each engine's control 135, and
// SFP2's and SFP1's streams sent to the given destinations instead of each other.
void Udp_StreamLoopWith(const std::function<void(int sfp)>& sfpSetup, uint32_t sfp2Dest, uint32_t sfp1Dest);

// Every row of one receive table of both engines, SFP1 then SFP2 for each row: the select
// word first + step * row, then the row's mask.
void Udp_FillHashRows(uint32_t first, uint32_t step, uint32_t mask);

// The receive counters of both engines side by side: the SFP1/SFP2 header at `row`, then
// the first `lines` of CRC errors, overflow, packet errors, packets OK, pause frames and
// transmit framing errors, one a row below it.
void Udp_CounterRows(int row, int lines);
// Clears the counters of both engines.
void Udp_ClearCounters();

// IPv4 multicast group -> the four (row, mask) pairs of the receive hash table; prints the
// CRC and FCS lines at the cursor.
void McastHash(std::array<uint8_t, 4>& group, std::array<uint8_t, 4>& rows, std::array<uint32_t, 4>& masks);

} // namespace k7q

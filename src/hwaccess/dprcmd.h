// Mailbox commands on the current selection.
//
// Each fills gSndBuf, runs one mailbox command (one per 256-byte chunk for VWrBusBuf) and
// takes its result from gRcvBuf. Counts that do not fit the 1024-byte packet buffers, the
// caller's buffer or the packet's count bytes are refused with a message before anything
// is sent (gDprStatus then reads Refused and outputs are left as they were).
//
// Every read returns true when its value came from the module. A read that was refused,
// skipped, or not acknowledged leaves its outputs as they were and returns false (the
// texts of VGetVersion and VGetIoBrd are then empty): such a value is never a measurement.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace k7q {

bool VRd8(int addr, int& value);
void VWr8(int addr, int value);
bool VRd16(int addr, int& value);
void VWr16(int addr, int value);
// Addresses above 0xFFFF (as signed values) go to the processor-side space.
bool VRd32(int addr, uint32_t& value);
void VWr32(int addr, uint32_t value);
bool VRd32Lw(uint32_t addr, uint32_t& value);
void VWr32Lw(uint32_t addr, uint32_t value);

bool VRdBlk(int addr, int count, std::span<int> buffer);
void VWrBlk(int addr, int count, std::span<const int> buffer);
// mode: bits 1-0 width of each bus access (8/16/32 bits), bit 2 passed on; step: address
// increment per access in bytes, 0 for a FIFO. count 1 to 256.
bool VRdBus(int addr, int mode, int count, int step, std::span<int> buffer, int start);
void VWrBus(int addr, int mode, int count, int step, std::span<const int> buffer);
// Any length, in chunks of at most 256 bytes.
void VWrBusBuf(int addr, int mode, int count, int step, std::span<const int> buffer);

// status: the module's transfer status (0 = every byte acknowledged); -1 when the
// transfer was refused or the module did not acknowledge the command. data holds the bytes
// read only when status is 0.
bool VI2cXfer(int bus, int i2cAdr, int nwr, int nrd, int& status, std::span<int> data);

bool VGetVersion(std::string& text);
bool VGetIoBrd(std::string& text);

} // namespace k7q

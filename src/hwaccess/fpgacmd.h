// The update-channel and image-store mailbox commands of the module FPGA images.
//
// Every command goes to the selection made beforehand with VSelMod. A missing or bad
// acknowledge is shown by the mailbox layer; gDprStatus tells the caller how it went.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace k7q {

// ---- Update channel ----------------------------------------------------------------
// Starts an update chunk whose data is already in the mailbox; the caller waits.
void VUpdChunk(int flags, int len, int offset);
void VUpdRunScript(int timo_ms);
void VUpdReboot();
// Reboot requests sent so far, whatever their outcome.
uint64_t RebootRequests();
// n bytes into the update data area from offset k.
void VDprWrData(int n, int k, std::span<const uint8_t> buf);
// n bytes into the mailbox from index a; returns their byte sum.
uint32_t VDprWrBytes(int n, int a, std::span<const uint8_t> buf);

// ---- Image store -------------------------------------------------------------------
// Starts an image-transfer step (begin, data chunk or end); the caller waits.
void VTfCtrl(int flags, int len, int offset, uint32_t sum);
// An empty name when the module did not acknowledge.
void VGetCurFpgaName(std::string& name);
void VGetSlotName(int slot, std::string& name);
// Bit 0: in the store, bit 1: running. kPresenceNotRead when the query was not
// acknowledged.
constexpr int kPresenceNotRead = -1;
int VChkRbfPresent(const std::string& text);
void VSelRbfConf(const std::string& text, int value);
void VClearSlots();

} // namespace k7q

// FPGA images on the modules: the update and image-store mailbox commands, and making the
// image set of a code sub-directory present, selected and running on the modules.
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

// ---- Image sets of the code sub-directories ----------------------------------------
// Makes program directory\d current and tells a single set (0) from a dual one (1); -1
// and err 1 when the directory or its set is not usable.
void T9b_Check_DualRbf(const std::string& d, int& dual, int& err);
// Asks the slots of modPat about the set's images in the current directory.
// encDecPat < 0 on a dual set discovers what each slot runs.
void T9bDualRbf(int dual, int encDecPat, int modPat, int verbosity, int select, int& missing, int& changed,
                int& encCurrent);
// Transfers what is missing, selects the wanted images, and reboots and re-detects the
// modules when reboot is 1 and a running configuration has to change.
void SelRbf_on_Modules_GH(int reboot, const std::string& subDir, int encDecPat, int modPat, int verbosity);

} // namespace k7q

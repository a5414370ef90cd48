// Module register access by board-select word.
//
// Sx: bits 3-0 board kind, 7-4 route, 11-8 module slot, 15-12 group. Only the local route
// (low byte 0) reaches hardware; any other word is refused with the routine's message and
// nothing is sent.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace k7q {

// Normalises Sx against the active slots; ok = 1 when nothing had to change.
void QZ27x_ChkSelx(int& Sx, int& ok);
void QZ27x_SelMod(int& Sx);
void QZ27x_DisSx(int& Sx, int row, int col);
void QZ27x_IniRegMap(int& Sx);

// The reads return false when the value did not come from the module; it is then left
// as it was.
void Qz27x_Wr(int& Sx, int addr, int value);
bool Qz27x_Rd(int& Sx, int addr, int& value);
void Qz27x_Wr32(int& Sx, int addr, uint32_t value);
bool Qz27x_Rd32(int& Sx, int addr, uint32_t& value);
// Masked read-modify-write, then the busy poll of GxCfgReg.
void QZ27x_RdWr32(int& Sx, int addr, uint32_t mask, uint32_t value);
void QZ27x_WaitGxCfg(int& Sx);
// The one masked read-merge-write of the reconfiguration space, on the module of a select
// word or, with Sx null, on the current selection. With busyText it is followed by the busy
// poll of GxCfgReg (at most kGxCfgBusyReads byte reads); a poll still busy at the end shows
// busyText and the last byte in hexadecimal. A read the mailbox could not carry writes
// nothing; a poll it could not carry ends the wait without a message. A module that stays
// busy is not waited for again within the technician's action (hwaccess/failrule.h): its
// further waits fail at once and silently, while its commands still go out. RcfgBusyWait
// returns whether the module came ready; gDprStatus reads NotReady when it did not.
void RcfgModify32(int* Sx, int addr, uint32_t mask, uint32_t value, const char* busyText);
bool RcfgBusyWait(int* Sx, const char* busyText);
void QZ27x_WrWin(int& Sx, int index, uint32_t value);
void QZ27x_RdWin(int& Sx, int index, uint32_t& value);

// No access path behind these: they only refuse.
void Qz27x_Wr16(int& Sx, int addr, int value);
void Qz27x_Rd16(int& Sx, int addr, int& value);
void QZ27x_PostRwMultiple(int& Sx);
// The module memory by 32-bit word address (byte address 4 x addr), words[start ..
// start + count - 1] moved with block commands, each word least significant byte first.
// Returns whether every command went through; a failure has been reported already.
bool QZ27x_RdDDR(int& Sx, int addr, int count, std::span<uint32_t> words, int start);
bool QZ27x_WrDDR(int& Sx, int addr, int count, std::span<const uint32_t> words, int start);

void QZ27x_SelIP_Brd(int& Sx);
// The FPGA build date "dd-mm-yyyy" and time "hh:mm:ss" (BCD registers), and both as a
// serial day number (days since 30 Dec 1899, the time as the fraction).
void QZ27x_GetFpgaDate(int& Sx, std::string& date, std::string& time, double& dayNumber);

} // namespace k7q

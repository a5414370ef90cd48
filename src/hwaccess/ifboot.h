// The interface-board PIC boot loader: identity, lock, page read, erase and write, and
// flashing and verifying the loaded image on one board or on every board.
//
// Page addresses: ZQVA routines take the page byte address (the wire carries it halved,
// or as is on the byte-addressed flash of board type 64, flag 1); TQVA routines take the
// page word address.
#pragma once

#include "hwaccess/ifuart.h"

#include <array>
#include <string>

namespace k7q {

void LinkBlBrdInfo(const IfLink& l, int quiet, int& type, int& rev, int& comp, std::string& key, std::string& name,
                   int& ErrNbr);
void Zqva_BL_BrdInfo(int& Sx, int quiet, int& type, int& rev, int& comp, std::string& key, std::string& name,
                     int& ErrNbr);
void Tqva_BL_BrdInfo(int quiet, int& type, int& rev, int& comp, std::string& key, std::string& name, int& ErrNbr);

// A page of the boot loader's code; false when not all of it arrived (the link has said so).
bool Zqva_PIC_RdPg(int& Sx, int flag, int addr, std::array<int, 32>& words);
bool Tqva_PIC_RdPg(int addr, std::array<int, 32>& words);
// The page commands show a bad or missing acknowledge themselves; the result says whether
// the PIC acknowledged with a single 0.
bool Zqva_PIC_Lock(int& Sx);
bool Tqva_PIC_Lock();
bool Zqva_PIC_ErasePg(int& Sx, int flag, int addr);
bool Tqva_PIC_ErasePg(int addr);
bool Zqva_PIC_WrPg(int& Sx, int flag, int addr, const std::array<int, 32>& words);
bool Tqva_PIC_WrPg(int addr, const std::array<int, 32>& words);
// The boot loader's status byte; -1 when none came (the link has said so).
int Zqva_PIC_BlStatus(int& Sx);

void Zqva_PIC_VerifyCode(int& Sx, int flag, int verbose, int& nErr);
void Tqva_PIC_VerifyCode(int verbose, int& nErr);
// Refuses, before anything is erased, unless the last load read its image completely.
// True when every erase and write was acknowledged.
bool Zqva_PIC_FlashCode(int& Sx, int flag, int verbose);
bool Tqva_PIC_FlashCode(int verbose);

// How a flash or verify from a file ended. Only Done leaves a count of differing words in
// nErr (set by the verify; a call without one leaves nErr as it was, not cleared on entry).
// The others have been said, by the routine or by the board's or module's own message, and
// leave nErr alone: a count that did not come from the board is never one.
enum class FlashEnd {
    Done,
    NoFile,  // the file is missing, its name is refused or its image is not sound
    NoBoard, // no board answered the detection
    Failed,  // the flash was refused, or the board or its module failed within the action
};
// The file is read from \PIC\ and checked whole before the board hears a byte; a file
// missing or not sound is said once per action, whichever board meets it. The board is then
// told to leave its application for its boot loader (it is not locked there), flashed
// and/or verified, and given the time to start its firmware again (kLoaderLeaveMs) before
// the flash returns, so that whatever asks it next finds it answering. A board that stays
// in its boot loader all the same (locked there earlier, or without firmware) is said to,
// once per action, with how to start it.
[[nodiscard]] FlashEnd Zqva_Flash(int& Sx, const std::string& file, int wr, int vf, int verbose, int& nErr);
[[nodiscard]] FlashEnd Tqva_Flash(const std::string& file, int wr, int vf, int verbose, int& nErr);

// Each board is found where it runs and left running its firmware. A board whose module
// failed within the action shows as not tested (its module's message has said why).
void Zqva_VerifyAll(int& Sx, int verbose, int first, int last);
void Zqva_ChkUpdAll(int& Sx, int verbose, int first, int last, int UpdMode, int doUpd);

} // namespace k7q

// Interface-board detection: finds a board in its application, in debug mode at either
// rate or in its boot loader, brings it back to its application, and keeps the ZQVA
// presence pattern; the board list shows every slot's result.
#pragma once

#include "hwaccess/ifuart.h"

#include <string>

namespace k7q {

void LinkDetectBrd(const IfLink& l, std::string& status, std::string& name, std::string& key, int& type, int& rev,
                   int& comp);
void Zqva_DetectBrd(int& Sx, std::string& status, std::string& name, std::string& key, int& type, int& rev,
                    int& comp);
void Tqva_DetectBrd(std::string& status, std::string& name, std::string& key, int& type, int& rev, int& comp);
void Zqva_DetectBL(int& Sx, std::string& status, std::string& name, std::string& key, int& type, int& rev,
                   int& comp);
// True for the status of a board that detection found in its boot loader.
bool InLoader(const std::string& status);
inline const std::string kStBootLoader = "Board detected BootLoader";
// A board found in its boot loader runs no firmware, and nothing a screen asks of the
// firmware would come: said once per action in plain words, with how to start it. True
// for such a board.
bool LinkInLoaderMsg(const IfLink& l, const std::string& status);
// Whether the board of a link answered in its boot loader, or at its firmware, as last seen
// within the technician's current action: a detection asks a board seen in its boot loader
// there first, which answers nothing at the firmware's rates, each look at them waiting out
// its time-out again.
void NoteInLoader(const IfLink& l, bool in);
// The detection of every screen and tool that works with a board's firmware (its chips, its
// status, its channels): the board found as LinkDetectBrd finds it, and false for one that
// answers in its boot loader, said once (LinkInLoaderMsg), so that nothing is opened on
// values it could not send. A board that did not answer at all is the caller's to tell.
bool LinkDetectFw(const IfLink& l, std::string& status, std::string& name, std::string& key, int& type,
                  int& rev, int& comp);
// level 0 silent, 1 list, 2 list with channel status, 3 list waiting only when a board is missing.
void Zqva_BrdList(int& Sx, int ScanModules, int ScanOther, int level);
// " T9B-1 A...: " for slot 0.
std::string IfSlotLabel(int slot);

} // namespace k7q

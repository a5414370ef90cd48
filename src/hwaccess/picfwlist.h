// The interface-board firmware list ("\PIC\" + gPicLstFin) and the rule that picks the
// firmware a board should carry.
#pragma once

#include <string>

namespace k7q {

// The "\PIC\" directory of the program directory (never the current directory).
std::string PicDir();
// True for a 17-character firmware key "ThhRhhChhLhh_hhhh": only such a key may name a file.
bool PicFwKeyOk(const std::string& key);
// A file name that stays inside its directory: no separator, no "..", no shell character.
bool PicFileNameOk(const std::string& name);

void Tqva_PIC_Version();
void Zqva_PIC_Version();
void Tqva_PIC_ChkList();
void Zqva_PIC_ChkList();
// status: 0 configuration unknown, 1 configuration listed but not this firmware, 2 listed.
// updFlag: 1 update to newKey, 0 none, -1 the board is newer than the list (mode 0).
void Tqva_PIC_UpdSel(int mode, const std::string& curKey, int& status, std::string& curDesc, int& updFlag,
                     std::string& newKey);
void Zqva_PIC_UpdSel(int mode, const std::string& curKey, int& status, std::string& curDesc, int& updFlag,
                     std::string& newKey);
std::string Tqva_UpdModeName(int mode);
std::string Zqva_UpdModeName(int mode);
// The last four key characters as a hexadecimal number (0 when they are not hexadecimal).
int PicKeyVersion(const std::string& key);

} // namespace k7q

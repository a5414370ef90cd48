// The system loop-back screens, their loop configurations and the result board.
#pragma once

#include "production/loopscreens.h"

#include <string>

namespace k7q {

void LpTst_Sys(int Sx, std::string& title, int& chkBase, int& std, int& presetA, int& presetB, int& presetC);
void LpTst_CodLnk(int Sx, std::string& title, int& chkBase, int& std, int& presetA, int& presetB, int& presetC);
void LpTst_SfpAdp(int Sx, std::string& title, int& chkBase, int& std, int& presetA, int& presetB, int& presetC);
// The loop configuration of a key in module configuration 0-2.
void LpTst_SelCfg(const std::string& key, int cfg, std::string& label, int& std, int& pattern, int& recPat,
                  LpMask& mask);
// One register of the result board.
void Io350Rd(int sel, int& value);
void Io350Wr(int sel, int value);

} // namespace k7q

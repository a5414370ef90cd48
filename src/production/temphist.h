// Module temperature history: acquisition, files and EEPROM records.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// One poll of every active module's power-up temperature log into gTempLog0-3: the
// slots whose log is not valid, and those missing one of the first `layers` codes.
void T9b_GetTempHistStatus(int Sx, int layers, int& erPat, int& notRdy);
// Polls until every active module's log is ready, once per program run.
void T9b_WaitTempHistDat(int& Sx, int layers, int& erPat, int& notRdy);
void T9b_GetHistTempData(int sel, int layers);
void SaveTempHist();
void BurnTempHist();
void BurnDummyTempHist();
void DispEeprTempHist(int block);
void SaveTempLogInfo(int block);

} // namespace k7q

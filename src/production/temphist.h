// Module temperature history: acquisition, files and EEPROM records.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void T9b_GetHistTempData(int sel, int layers);
void SaveTempHist();
void BurnTempHist();
void SaveTempLogInfo(int block);

} // namespace k7q

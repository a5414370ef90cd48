// SFP status of every module's IP links and the all-module eye summary.
#pragma once

namespace k7q {

void T9b_SfpStatus(int& Sx, int info, int modMask);
void T9b_EyesAllMod(int& Sx, int modMask);

} // namespace k7q

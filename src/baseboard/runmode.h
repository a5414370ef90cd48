// Module run modes and the micro-controller boot wait.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void T9bRunModeMod(int mode);
void T9b_RdUcStatus(std::string& status, std::string& slots, int& notReady);
void T9b_WaitQz27tBoot(const std::string& prefix);

} // namespace k7q

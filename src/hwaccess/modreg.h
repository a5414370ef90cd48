// Module register access by select word.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void QZ27x_IniRegMap(int& Sx);
void Qz27x_Wr32(int& Sx, int addr, uint32_t value);

} // namespace k7q

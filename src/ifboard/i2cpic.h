// EEPROMs behind the I2C buses of an interface board's PIC.
#pragma once

#include <span>

namespace k7q {

// Reads count bytes from start into data[0 .. count-1].
void Zqva_I2C_RdEepr(int& Sx, int bus, int addr8, int size, int start, int count, std::span<int> data);

} // namespace k7q

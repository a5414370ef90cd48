#include "ifboard/i2cpic.h"

namespace k7q {

// Not built yet: nothing is read, so the caller keeps what its buffer held.
void Zqva_I2C_RdEepr(int& Sx, int bus, int addr8, int size, int start, int count, std::span<int> data) {}

} // namespace k7q

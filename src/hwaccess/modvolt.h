// The module voltage monitoring screen.
#pragma once

#include <string>

namespace k7q {

void Qz27tModVoltMon();

} // namespace k7q

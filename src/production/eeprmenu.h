// The module EEPROM and serial-number menu.
#pragma once

#include <string>

namespace k7q {

void QZ27t_EeprMenu();

} // namespace k7q

// Port interface to the base boards and the dual-port-RAM mailbox.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

int VSelMod(int& m);
void VSetDprAccType(int t);

} // namespace k7q

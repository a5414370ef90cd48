// Mailbox commands on the current selection.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void VRd32(int addr, uint32_t& value);
void VWr32(int addr, uint32_t value);

} // namespace k7q

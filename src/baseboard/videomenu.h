// The video screen of the base-board tests.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void T9b_VideoTestMenu();
// One debug-register capture value as its text line: bit 31, bits 10-2, bits 1-0.
std::string DebugCaptureLine(uint32_t v);

} // namespace k7q

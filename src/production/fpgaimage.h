// FPGA images running on the modules.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void VGetCurFpgaName(std::string& name);

} // namespace k7q

// Module software and FPGA-image updates.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void UpdateMenu();
void UpdateDefault(const std::string& fileName);

} // namespace k7q

// The status header of the main menu (rows 1 to 13).
#pragma once

#include <string>

namespace k7q {

void DisMainStatus(int& startAddress, int& spare);
void DisDumpLines(int address, int n);
void DisDumpLine(int address);
// Row 2's text (without the frame), built from the shared variables and the genlock.
std::string MainStatusRow2();

} // namespace k7q

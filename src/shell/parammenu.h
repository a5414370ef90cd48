// The parameter menu and the variable viewer.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// Restore, save, GX reconfiguration Off/Auto, exit without saving. Every way back to the
// caller leaves the current directory as it was at entry.
void ParamMenu();
// A page of shared variables in the text viewer; the title is not used.
void DisGlobalVar(const std::string& title);
// "0x" and the value in hexadecimal without leading zeros.
std::string Hex0x(int n);
// Eight hexadecimal digits with a "." between the fourth and the fifth.
std::string Hex8Dot(uint32_t n);

} // namespace k7q

// Numbers as fixed-width texts: the columns every screen prints.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// Upper-case hexadecimal without leading zeros (0 gives "0").
std::string Hex(uint32_t n);
// The last `digits` characters of the zero-padded hexadecimal text.
std::string HexZ(uint32_t n, int digits);
// HexZ(n, digits) for a value that was read; as many dashes for one that was not.
std::string HexZOr(bool read, uint32_t n, int digits);
// The low byte as two upper-case hexadecimal digits.
std::string HexByte(int n);

std::string DecZ(int n, int width);
std::string DecSp(int n, int width);
std::string DecSign(int n, int width);
std::string DecStr(int n);
std::string DecStrSp(int n);
// A double as the runtime prints it: up to 16 significant digits, no trailing decimal
// point, a blank before a value of zero or more and "-" before a negative one.
std::string DblStrSp(double x);
std::string FixFmt(float x, int intDigits, int fracDigits, const std::string& options);
std::string FitText(const std::string& text, int width, int mode);

std::string Bin8(int n);
std::string Bin8Dot(int n);
std::string DecDotFill(int n, int width, int ignored);
std::string Ip32ToStr(uint32_t value);

} // namespace k7q

/*
 * Formats numbers as text for screen columns. Most functions take the digits from Hex or Digits,
 * then use PadLeft to reach the width and LastChars to cut what exceeds it. Where cutting would
 * mislead, DecZ, DecDotFill and FixFmt can fill the field with letters instead. Nothing is shared
 * between calls.
 */
#include "ui/numtext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace k7q {

namespace {
// The decimal digits of |n|, safe for the most negative value.
std::string Digits(int n) { return std::to_string(n < 0 ? -static_cast<int64_t>(n) : static_cast<int64_t>(n)); }

std::string PadLeft(const std::string& s, int width, char fill) {
    // Returns a longer text uncut, and the test also keeps the unsigned subtraction from wrapping
    // when width is smaller or negative.
    return static_cast<int>(s.size()) >= width ? s : std::string(width - s.size(), fill) + s;
}

std::string LastChars(const std::string& s, int n) {
    if (n <= 0) return "";
    return static_cast<int>(s.size()) <= n ? s : s.substr(s.size() - n);
}
} // namespace

std::string Hex(uint32_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", n);
    return buf;
}

// Padding first guarantees enough characters for the cut: 0xA in 4 digits gives "000A", 0x1234 in
// 2 gives "34".
std::string HexZ(uint32_t n, int digits) { return LastChars(PadLeft(Hex(n), digits, '0'), digits); }

std::string HexByte(int n) { return HexZ(static_cast<uint32_t>(n), 2); }

std::string DecZ(int n, int width) {
    // The minus sign uses one column of the width, so -5 in width 4 gives "-005".
    if (n < 0) return "-" + LastChars(PadLeft(Digits(n), width - 1, '0'), width - 1);
    std::string d = Digits(n);
    if (static_cast<int>(d.size()) > width) return std::string(width > 0 ? width : 0, 'E');
    return PadLeft(d, width, '0');
}

std::string HexZOr(bool read, uint32_t n, int digits) {
    return read ? HexZ(n, digits) : std::string(static_cast<size_t>(std::max(digits, 0)), '-');
}

std::string DecSp(int n, int width) { return LastChars(PadLeft(DecStr(n), width, ' '), width); }

std::string DecSign(int n, int width) {
    // The sign stands outside width, so the text is width + 1 characters: 7 in width 3 gives
    // "+007".
    return (n < 0 ? "-" : "+") + LastChars(PadLeft(Digits(n), width, '0'), width);
}

std::string DecStr(int n) { return (n < 0 ? "-" : "") + Digits(n); }

std::string DecStrSp(int n) { return (n < 0 ? "-" : " ") + Digits(n); }

std::string DblStrSp(double x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.16G", x < 0 ? -x : x);
    return (x < 0 ? "-" : " ") + std::string(buf);
}

std::string FixFmt(float x, int intDigits, int fracDigits, const std::string& options) {
    const int I = intDigits < 1 ? 1 : intDigits;
    const int F = fracDigits < 1 ? 1 : fracDigits;
    const int N = I + F;
    const bool plus = options.find('+') != std::string::npos;
    const bool minus = options.find('-') != std::string::npos;
    const bool zero = options.find('0') != std::string::npos;

    // Works on a whole number of the last decimal place: 3.14159 with F = 2 becomes 314, and split
    // puts the point back.
    double v = std::floor(static_cast<double>(x) * std::pow(10.0, F) + 0.5);
    const double limit = std::pow(10.0, N) - 1;
    auto split = [&](const std::string& s, int head) { return s.substr(0, head) + "." + s.substr(head); };
    auto digitsOf = [&](double value) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", value);
        // At least F + 1 digits leave a zero before the point: 0.05 with F = 2 gives "005", then
        // "0.05".
        return PadLeft(buf, F + 1, '0');
    };

    if (!plus && !minus) {
        // Without a sign option a negative value has no place for its minus, so the field fills
        // with L; one too large fills with E.
        if (v < 0) return std::string(I, 'L') + "." + std::string(F, 'L');
        if (v > limit) return std::string(I, 'E') + "." + std::string(F, 'E');
        return split(PadLeft(digitsOf(v), N, zero ? '0' : ' '), I);
    }
    std::string sign = " ";
    // The sign is read after rounding, so -0.004 with two decimals has become 0 and gets no minus.
    if (v < 0) {
        sign = "-";
        v = -v;
    } else if (plus) {
        sign = "+";
    }
    if (v > limit) return sign + std::string(I, 'E') + "." + std::string(F, 'E');
    std::string s = digitsOf(v);
    // With zeros the sign leads the field, "+003.14"; with blanks it sits against the digits, "
    // +3.14" (I = 3, F = 2).
    if (zero)
        s = sign + PadLeft(s, N, '0');
    else
        s = LastChars(std::string(N + 1, ' ') + sign + s, N + 1);
    return split(s, I + 1);
}

std::string FitText(const std::string& text, int width, int mode) {
    if (mode != 0) return "";
    // The two dots count towards width: "ABCDEFGH" in 5 gives "ABC..".
    if (static_cast<int>(text.size()) > width) return text.substr(0, width > 2 ? width - 2 : 0) + "..";
    return text + std::string(width - text.size(), ' ');
}

std::string Bin8(int n) {
    std::string s;
    for (int b = 7; b >= 0; --b) s += ((n >> b) & 1) ? '1' : '0';
    return s;
}

std::string Bin8Dot(int n) {
    std::string s = Bin8(n);
    return s.substr(0, 4) + "." + s.substr(4);
}

std::string DecDotFill(int n, int width, int ignored) {
    std::string d = Digits(n);
    if (static_cast<int>(d.size()) > width) return std::string(width > 0 ? width : 0, 'E');
    return PadLeft(d, width, '.');
}

std::string Ip32ToStr(uint32_t value) {
    return DecStr((value >> 24) & 0xFF) + "." + DecStr((value >> 16) & 0xFF) + "." + DecStr((value >> 8) & 0xFF) +
           "." + DecStr(value & 0xFF);
}

} // namespace k7q

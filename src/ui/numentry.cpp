#include "ui/numentry.h"

#include "platform/console.h"
#include "platform/program.h"
#include "platform/time.h"
#include "ui/msgline.h"
#include "ui/textparse.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace k7q {

namespace {
const char* const kHint = " (xx=H.e x, &Dxx=Dec) ";
const char* const kHint64 = " (xx=H.e x, &Dxx=Dec):";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An answer as a sign and a magnitude, the magnitude stopping at the largest 64-bit value.
struct Answer {
    bool neg = false;
    uint64_t mag = 0;
};

// Appends one digit; a number past 64 bits stays at the largest.
void AddDigit(uint64_t& v, int base, int digit) {
    const auto b = static_cast<uint64_t>(base), d = static_cast<uint64_t>(digit);
    v = v > (UINT64_MAX - d) / b ? UINT64_MAX : v * b + d;
}

// The answer rule. A number past what its caller keeps becomes the nearest value it keeps,
// never its last digits alone: those would be a value nobody typed.
Answer ParseAnswer(const std::string& line) {
    std::string s = Trim(UCase(line));
    Answer a;
    if (s.rfind("&D", 0) == 0) {
        size_t i = 2;
        while (i < s.size() && s[i] == ' ') ++i;
        a.neg = i < s.size() && s[i] == '-';
        if (a.neg) ++i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) AddDigit(a.mag, 10, s[i] - '0');
        return a;
    }
    for (char c : s) {
        int d = HexDigit(c);
        if (d >= 0) AddDigit(a.mag, 16, d);
    }
    return a;
}

// Within -2^31 .. 2^32-1, the bit pattern of an entry from 0x80000000 up kept as typed.
int Answer32(const Answer& a) {
    if (a.neg) return a.mag >= uint64_t{1} << 31 ? INT_MIN : -static_cast<int>(a.mag);
    return static_cast<int>(static_cast<uint32_t>(std::min<uint64_t>(a.mag, UINT32_MAX)));
}

int64_t Answer64(const Answer& a) {
    if (a.neg) return a.mag >= uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(a.mag);
    return static_cast<int64_t>(a.mag);
}
} // namespace

int ParseHexDec(const std::string& line) {
    return Answer32(ParseAnswer(line));
}

void InputHexDec(const std::string& prompt, int& value, int& empty) {
    Print(prompt);
    std::string line = LineInput(kHint);
    if (line.empty()) {
        empty = 1;
        return;
    }
    empty = 0;
    value = ParseHexDec(line);
}

int InputHex(const std::string& prompt) {
    int value = 0, empty = 0;
    InputHexDec(prompt, value, empty);
    return empty ? 0 : value;
}

int HexToInt(std::string& text) {
    text = LTrim(text);
    if (text.empty() || text.size() > 8) {
        PrintLn("Too long hexa string!");
        // The screen goes with the terminal: the reason is written below it.
        PostNotice("Too long hexa string!");
        EndProgram(0);
    }
    uint32_t v = 0;
    for (char c : text) {
        int d = HexDigit(c);
        v = v * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
    }
    return static_cast<int>(v);
}

void PackBytes(uint32_t& value, int b0, int b1, int b2, int b3) {
    value = (static_cast<uint32_t>(b3 & 0xFF) << 24) | (static_cast<uint32_t>(b2 & 0xFF) << 16) |
            (static_cast<uint32_t>(b1 & 0xFF) << 8) | static_cast<uint32_t>(b0 & 0xFF);
}

void UnpackBytes(uint32_t value, int& b0, int& b1, int& b2, int& b3) {
    b0 = static_cast<int>(value & 0xFF);
    b1 = static_cast<int>((value >> 8) & 0xFF);
    b2 = static_cast<int>((value >> 16) & 0xFF);
    b3 = static_cast<int>(value >> 24);
}

void IPdat_to_32(const std::string& text, uint32_t& value, int quiet) {
    value = 0;
    uint32_t v = 0;
    int parts = 0;
    size_t start = 0;
    bool ok = true;
    while (ok) {
        size_t dot = text.find('.', start);
        std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        ok = !part.empty() && part.size() <= 3 && part.find_first_not_of("0123456789") == std::string::npos;
        if (ok) {
            int n = std::stoi(part);
            ok = n <= 255;
            v = (v << 8) | static_cast<uint32_t>(n);
            ++parts;
        }
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (ok && parts == 4) {
        value = v;
        return;
    }
    if (quiet == 0) ErrMsg("IPdat_to_32 Error - Bad format:" + text);
}

int InputDecHexBin(const std::string& prompt) {
    Print(prompt);
    std::string s = Trim(UCase(LineInput(" (Dec, Hxx=Hex, Bxx=Bin)")));
    if (s.empty()) return 0;
    uint32_t v = 0;
    if (s[0] == 'H' || s[0] == 'B') {
        // A number past 32 bits is 0xFFFFFFFF, the nearest value the entry holds.
        uint64_t all = 0;
        for (char c : s.substr(1)) {
            const int d = s[0] == 'H' ? HexDigit(c) : c == '0' || c == '1' ? c - '0' : -1;
            if (d >= 0) AddDigit(all, s[0] == 'H' ? 16 : 2, d);
        }
        v = static_cast<uint32_t>(std::min<uint64_t>(all, UINT32_MAX));
    } else {
        double d = Val(s);
        if (d > 4294967295.0) d = 4294967295.0;
        if (d < -2147483648.0) d = -2147483648.0;
        v = static_cast<uint32_t>(static_cast<int64_t>(d));
    }
    return static_cast<int>(v);
}

void InputHexDec64(const std::string& prompt, int64_t& value, int& empty) {
    Print(prompt);
    std::string line = LineInput(kHint64);
    if (line.empty()) {
        empty = 1;
        return;
    }
    empty = 0;
    value = Answer64(ParseAnswer(line));
}

int64_t InputHex64(const std::string& prompt) {
    int64_t value = 0;
    int empty = 0;
    InputHexDec64(prompt, value, empty);
    return empty ? 0 : value;
}

void SwapHalves(uint32_t& value) {
    value = (value << 16) | (value >> 16);
}

void Swap32(uint32_t& value) {
    value = ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
}

void PressAnyKeyMs(int ms) {
    PrintLn();
    PrintLn("Press any key to continue");
    SleepMs(ms);
}

} // namespace k7q

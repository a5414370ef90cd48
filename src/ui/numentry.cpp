/*
 * Turns typed lines into numbers and reports those that do not fit their field. A line takes one
 * of two paths: ParseAnswer builds a sign and a 64-bit magnitude that Answer32 or Answer64 fits to
 * the result type, while HexVal and DecVal read the text as a double and test it before
 * converting. The prompt functions on top differ in what an empty or refused line does: some hand
 * the outcome back, others ask again. Helpers that pack, swap and parse the bytes of 32-bit words
 * complete the set.
 */
#include "ui/numentry.h"

#include "platform/console.h"
#include "platform/program.h"
#include "platform/time.h"
#include "ui/msgline.h"
#include "ui/textparse.h"

#include <algorithm>
#include <climits>
#include <cmath>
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

// An answer as a sign and a magnitude; `over` when the magnitude passed 64 bits.
struct Answer {
    bool neg = false;
    // Once this is set, mag no longer holds the number typed, so the flag has to be tested before
    // mag is trusted.
    bool over = false;
    uint64_t mag = 0;
};

// Appends one digit; a number past 64 bits is marked, never wrapped.
void AddDigit(Answer& a, int base, int digit) {
    const auto b = static_cast<uint64_t>(base), d = static_cast<uint64_t>(digit);
    // Tested by division before the multiply, which could itself wrap. In base 16 with digit 0,
    // the largest mag that can still take a digit is 0x0FFFFFFFFFFFFFFF.
    if (a.mag > (UINT64_MAX - d) / b)
        a.over = true;
    else
        a.mag = a.mag * b + d;
}

// The answer rule, every digit kept: whether the number fits is the caller's to say.
Answer ParseAnswer(const std::string& line) {
    std::string s = Trim(UCase(line));
    Answer a;
    if (s.rfind("&D", 0) == 0) {
        size_t i = 2;
        while (i < s.size() && s[i] == ' ') ++i;
        a.neg = i < s.size() && s[i] == '-';
        if (a.neg) ++i;
        // Stops at the first character that is no digit: "&D12A" gives 12, and "&D" alone gives 0.
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) AddDigit(a, 10, s[i] - '0');
        return a;
    }
    // Here other characters are skipped instead of ending the number, so "12 34" reads as 0x1234
    // and a text without hexadecimal digits gives 0.
    for (char c : s) {
        int d = HexDigit(c);
        if (d >= 0) AddDigit(a, 16, d);
    }
    return a;
}

// Within -2^31 .. 2^32-1, an entry from 0x80000000 up taken as its bit pattern.
bool Answer32(const Answer& a, int& value) {
    if (a.over) return false;
    if (a.neg) {
        // A magnitude of exactly 2^31 passes, because -2147483648 is an int. The negation below
        // runs in 64 bits, where that magnitude still has a positive form.
        if (a.mag > uint64_t{1} << 31) return false;
        value = static_cast<int>(-static_cast<int64_t>(a.mag));
        return true;
    }
    if (a.mag > UINT32_MAX) return false;
    value = static_cast<int>(static_cast<uint32_t>(a.mag));
    return true;
}

bool Answer64(const Answer& a, int64_t& value) {
    if (a.over) return false;
    if (a.neg) {
        if (a.mag > uint64_t{1} << 63) return false;
        // 2^63 has no positive int64_t form to negate, so the lowest value is named directly.
        value = a.mag == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(a.mag);
        return true;
    }
    // From 2^63 up the bit pattern, as a 32-bit entry from 0x80000000 up.
    value = static_cast<int64_t>(a.mag);
    return true;
}
} // namespace

void NumberRefused(const std::string& typed) {
    ErrMsg(kNumberRefused + Trim(typed));
}

void NumberClamped(const std::string& typed, int taken) {
    NumberClamped(typed, std::to_string(taken));
}

// Does no clamping itself: it names the value the caller hands in as taken.
void NumberClamped(const std::string& typed, const std::string& taken) {
    NoteAWhile("Number out of range, taken as " + taken + ": " + Trim(typed));
}

bool TypedFits(const std::string& typed, double value, double lo, double hi) {
    // Rounding comes before the range test, so 255.4 fits a field that ends at 255 and 255.6 does
    // not.
    const double r = std::nearbyint(value);
    if (r >= lo && r <= hi) return true;
    NumberRefused(typed);
    return false;
}

bool HexVal(const std::string& text, uint32_t& value, uint32_t max) {
    const double v = ValAmp("&H" + LTrim(text));
    // Written as a negated <= so that a NaN would be refused as well. The test must precede the
    // cast, which is undefined for a double beyond uint32_t.
    if (!(v <= static_cast<double>(max))) {
        NumberRefused(text);
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

bool DecVal(const std::string& text, int& value, int lo, int hi) {
    const double v = Val(text);
    // The range is tested on the double, so a number too large for an int is refused before
    // CIntRound converts it.
    if (!FitsInt(v, lo, hi)) {
        NumberRefused(text);
        return false;
    }
    value = CIntRound(v);
    return true;
}

Typed EnterHex(const std::string& prompt, uint32_t& value, uint32_t max) {
    const std::string t = LineInput(prompt);
    if (t.empty()) return Typed::Empty;
    return HexVal(t, value, max) ? Typed::Taken : Typed::Refused;
}

Typed EnterDec(const std::string& prompt, int& value, int lo, int hi) {
    const std::string t = LineInput(prompt);
    if (t.empty()) return Typed::Empty;
    return DecVal(t, value, lo, hi) ? Typed::Taken : Typed::Refused;
}

bool PromptHex(const std::string& prompt, uint32_t& value, uint32_t max) {
    // Empty and refused both come back as false; a caller that must tell them apart uses EnterHex.
    return EnterHex(prompt, value, max) == Typed::Taken;
}

bool PromptDec(const std::string& prompt, int& value, int lo, int hi) {
    return EnterDec(prompt, value, lo, hi) == Typed::Taken;
}

bool PromptHexOr0(const std::string& prompt, uint32_t& value, uint32_t max) {
    const Typed e = EnterHex(prompt, value, max);
    if (e == Typed::Empty) value = 0;
    return e != Typed::Refused;
}

bool PromptDecOr0(const std::string& prompt, int& value, int lo, int hi) {
    const Typed e = EnterDec(prompt, value, lo, hi);
    // This 0 is stored without being tested against lo..hi.
    if (e == Typed::Empty) value = 0;
    return e != Typed::Refused;
}

int InputDec(const std::string& prompt, int lo, int hi) {
    for (;;) {
        int value = 0;
        // An empty answer is a value here, 0: a refused one is asked for again.
        if (DecVal(LineInput(prompt), value, lo, hi)) return value;
    }
}

// Says nothing on failure, so the caller has to report the refusal, as InputHex does.
bool ParseHexDec(const std::string& line, int& value) {
    return Answer32(ParseAnswer(line), value);
}

bool InputHexDec(const std::string& prompt, int& value, int& empty, int64_t lo, int64_t hi) {
    Print(prompt);
    std::string line = LineInput(kHint);
    // Set ahead of both early returns: an empty line returns true with empty 1, a refused one
    // false with empty 1.
    empty = 1;
    if (line.empty()) return true;
    const Answer a = ParseAnswer(line);
    int v = 0;
    // The field is tested on the number as typed, not on the bit pattern in v: FFFFFFFF is
    // 4294967295 here but -1 in v. The caps keep the cast within int64_t and still lie outside 32
    // bits, so a capped number is refused.
    const int64_t typed = a.neg ? -static_cast<int64_t>(std::min<uint64_t>(a.mag, uint64_t{1} << 32))
                                : static_cast<int64_t>(std::min<uint64_t>(a.mag, uint64_t{1} << 33));
    if (!Answer32(a, v) || typed < lo || typed > hi) {
        NumberRefused(line);
        return false;
    }
    value = v;
    empty = 0;
    return true;
}

int InputHex(const std::string& prompt, uint32_t max) {
    for (;;) {
        Print(prompt);
        const std::string line = LineInput(kHint);
        if (line.empty()) return 0;
        int value = 0;
        // With the full 32-bit field the sign test is bypassed, since an entry such as FFFFFFFF
        // arrives as -1 and would otherwise be refused.
        if (ParseHexDec(line, value) &&
            (max == UINT32_MAX || (value >= 0 && static_cast<uint32_t>(value) <= max)))
            return value;
        // An empty answer is a value here, 0: a refused one is asked for again.
        NumberRefused(line);
    }
}

bool PromptHexAt(int row, int col, const std::string& prompt, uint32_t max, int& value, std::string* typed) {
    Locate(row, col);
    std::string text = LineInput(prompt);
    if (typed != nullptr) *typed = text;
    // Copied first because HexToInt strips leading blanks from text in place.
    const std::string asTyped = text;
    const int v = HexToInt(text);
    // Compared unsigned, so FFFFFFFF counts as 4294967295 and not as -1.
    if (static_cast<uint32_t>(v) > max) {
        NumberRefused(asTyped);
        return false;
    }
    value = v;
    return true;
}

int HexToInt(std::string& text) {
    text = LTrim(text);
    // At most eight digits of four bits each fill v exactly, so the loop below cannot push a digit
    // out at the top.
    if (text.empty() || text.size() > 8) {
        PrintLn("Too long hexa string!");
        // The screen goes with the terminal: the reason is written below it.
        PostNotice("Too long hexa string!");
        EndProgram(0);
    }
    uint32_t v = 0;
    for (char c : text) {
        int d = HexDigit(c);
        // A character that is no hexadecimal digit keeps its place as a 0: "1G2" gives 0x102,
        // where ParseAnswer would give 0x12.
        v = v * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
    }
    return static_cast<int>(v);
}

void PackBytes(uint32_t& value, int b0, int b1, int b2, int b3) {
    // The masks keep the low byte of each argument, so -1 packs as 0xFF without its sign bits
    // spilling into the bytes above.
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
        // At most three digits and nothing else, which means std::stoi below can neither throw nor
        // overflow. A doubled or trailing dot gives an empty part and fails here.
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
    for (;;) {
        Print(prompt);
        const std::string line = LineInput(" (Dec, Hxx=Hex, Bxx=Bin)");
        const std::string s = Trim(UCase(line));
        if (s.empty()) return 0;
        // The first letter picks the base, so "B10" is binary 2 and "H1F" is 31; a hexadecimal
        // number that begins with B needs the H in front.
        if (s[0] == 'H' || s[0] == 'B') {
            Answer a;
            for (char c : s.substr(1)) {
                const int d = s[0] == 'H' ? HexDigit(c) : c == '0' || c == '1' ? c - '0' : -1;
                if (d >= 0) AddDigit(a, s[0] == 'H' ? 16 : 2, d);
            }
            int v = 0;
            if (Answer32(a, v)) return v;
        } else {
            const double d = std::nearbyint(Val(s));
            // Both limits are tested before the casts. Going through int64_t lets -1 and
            // 4294967295 both convert, and both return -1.
            if (d <= 4294967295.0 && d >= -2147483648.0)
                return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(d)));
        }
        // An empty answer is a value here, 0: a refused one is asked for again.
        NumberRefused(line);
    }
}

void InputHexDec64(const std::string& prompt, int64_t& value, int& empty) {
    Print(prompt);
    std::string line = LineInput(kHint64);
    if (line.empty()) {
        empty = 1;
        return;
    }
    // A refused entry looks like an empty one to the caller, with empty 1 and value unchanged;
    // only the message differs.
    if (!Answer64(ParseAnswer(line), value)) {
        NumberRefused(line);
        empty = 1;
        return;
    }
    empty = 0;
}

int64_t InputHex64(const std::string& prompt) {
    for (;;) {
        Print(prompt);
        const std::string line = LineInput(kHint64);
        if (line.empty()) return 0;
        int64_t value = 0;
        if (Answer64(ParseAnswer(line), value)) return value;
        NumberRefused(line);
    }
}

void SwapHalves(uint32_t& value) {
    // 0x12345678 becomes 0x56781234; the bytes within each half keep their order.
    value = (value << 16) | (value >> 16);
}

void Swap32(uint32_t& value) {
    // Reverses all four bytes, 0x12345678 to 0x78563412, so a second call restores the word.
    value = ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
}

void PressAnyKeyMs(int ms) {
    PrintLn();
    PrintLn("Press any key to continue");
    SleepMs(ms);
}

} // namespace k7q

/*
 * Takes lines and typed answers apart: folds case, trims, reads numbers, and cuts off one token,
 * number, quoted text or key=value word at a time. The scanners share a calling form: the caller
 * holds a 1-based position, the scanner passes over leading delimiters, takes one item and moves
 * the position behind it, so repeated calls walk along the text. Bit lists are built on that path:
 * their tokens go through the decimal reader and then the rounding to int. Nothing is remembered
 * between calls except in the caller's own arguments.
 */
#include "ui/textparse.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace k7q {

namespace {
const std::string kTokenDelims = " ,\t";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An extended key as the keyboard gives it: two bytes, the first 0xFF (or NUL).
bool IsKeyCode(const std::string& text) {
    return text.size() == 2 && (text[0] == '\xFF' || text[0] == '\0');
}
} // namespace

std::string UCase(std::string text) {
    if (IsKeyCode(text)) return text;
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string UCaseKey(const std::string& key) {
    return key.size() == 1 ? UCase(key) : key;
}

std::string LTrim(const std::string& text) {
    size_t i = text.find_first_not_of(' ');
    return i == std::string::npos ? "" : text.substr(i);
}

std::string RTrim(const std::string& text) {
    size_t i = text.find_last_not_of(' ');
    return i == std::string::npos ? "" : text.substr(0, i + 1);
}

std::string Trim(const std::string& text) {
    return RTrim(LTrim(text));
}

double Val(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string num;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) num += text[i++];
    bool digits = false;
    while (i < text.size() && IsDigit(text[i])) {
        num += text[i++];
        digits = true;
    }
    // A point needs a digit on one side: "5." and ".5" read as 5 and 0.5, while "." or "-" alone
    // leaves digits false and gives 0. An exponent is not read, so "1E3" gives 1.
    if (i < text.size() && text[i] == '.') {
        num += text[i++];
        while (i < text.size() && IsDigit(text[i])) {
            num += text[i++];
            digits = true;
        }
    }
    // Only signs, digits and one point are left, so strtod cannot read more than we took.
    return digits ? std::strtod(num.c_str(), nullptr) : 0.0;
}

double ValAmp(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i + 1 < text.size() && text[i] == '&' && (text[i + 1] == 'H' || text[i + 1] == 'h')) {
        // A double does not wrap as a 32-bit integer would: "&H100000000" gives 4294967296, which
        // a range check can still refuse. "&H1F" runs 1, then 1 * 16 + 15 = 31; "&H" with no digit
        // behind it gives 0.
        double all = 0;
        for (i += 2; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
            all = all * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
        }
        return all;
    }
    return Val(text);
}

bool FitsInt(double value, int lo, int hi) {
    // A NaN fails both comparisons, so it never fits.
    const double r = std::nearbyint(value);
    return r >= static_cast<double>(lo) && r <= static_cast<double>(hi);
}

bool IsNumberText(const std::string& text) {
    const std::string t = Trim(text);
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    bool digits = false;
    while (i < t.size() && IsDigit(t[i])) ++i, digits = true;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && IsDigit(t[i]); ++i) digits = true;
    return digits && i == t.size();
}

int CIntRound(double value) {
    // NaN is caught first because it would slip past both limit tests and reach the cast, which is
    // undefined for it. The limits come before the cast for the same reason. In the default
    // rounding mode 2.5 gives 2 and 3.5 gives 4.
    if (std::isnan(value)) return 0;
    double r = std::nearbyint(value);
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

void SplitPath(const std::string& path, std::string& dir, std::string& name) {
    size_t i = path.find_last_of("\\/");
    if (i == std::string::npos) {
        dir.clear();
        name = path;
    } else {
        dir = path.substr(0, i);
        name = path.substr(i + 1);
    }
}

void SplitComment(const std::string& line, std::string& code, std::string& comment) {
    size_t i = line.find('\'');
    if (i == std::string::npos) {
        code = line;
        comment.clear();
    } else {
        code = line.substr(0, i);
        comment = line.substr(i + 1);
    }
}

void NextTokenSep(const std::string& text, int& pos, const std::string& delims, std::string& token,
                  int& found) {
    const int n = static_cast<int>(text.size());
    auto isDelim = [&](int i) { return delims.find(text[i - 1]) != std::string::npos; };
    int i = pos < 1 ? 1 : pos;
    while (i <= n && isDelim(i)) ++i;
    token.clear();
    // found stays 0 for a token that runs to the end of the text with no delimiter behind it,
    // though token is filled.
    found = 0;
    if (i > n) {
        pos = i;
        return;
    }
    int start = i;
    while (i <= n && !isDelim(i)) ++i;
    token = text.substr(start - 1, i - start);
    if (i > n) {
        pos = i;
    } else {
        found = 1;
        pos = i + 1;
    }
}

void NextToken(const std::string& text, int& pos, std::string& token, int& found) {
    // The added blank gives the last token its delimiter, so it comes back with found 1.
    NextTokenSep(text + " ", pos, kTokenDelims, token, found);
}

void ParseBitList(std::string& text, int base, uint32_t& mask, int& err) {
    mask = 0;
    err = 0;
    text = Trim(text);
    int pos = 1, found = 0;
    std::string token;
    for (;;) {
        NextToken(text, pos, token, found);
        if (found != 1) break;
        // 64 bits, because CIntRound may give INT_MIN or INT_MAX, and subtracting base or counting
        // past the top would overflow an int.
        int64_t low, high;
        size_t dash = token.find('-');
        if (dash != std::string::npos) {
            low = CIntRound(Val(token.substr(0, dash)));
            high = CIntRound(Val(token.substr(dash + 1)));
        } else {
            low = high = CIntRound(Val(token));
        }
        // With base 1, "1-4, 6" sets k 0 to 3 (0x0F) and then 5 (0x20), mask 0x2F. The first k
        // outside 0..31 ends the whole parse, so a huge upper number cannot loop for long.
        for (int64_t k = low - base; k <= high - base; ++k) {
            if (k < 0 || k > 31) {
                mask = 0;
                err = 1;
                return;
            }
            mask |= 1u << k;
        }
    }
}

void NextNumber(const std::string& text, int& pos, int& value, int& found) {
    const int n = static_cast<int>(text.size());
    int i = pos < 1 ? 1 : pos;
    while (i <= n && kTokenDelims.find(text[i - 1]) != std::string::npos) ++i;
    int start = i;
    while (i <= n && (IsDigit(text[i - 1]) || text[i - 1] == '+' || text[i - 1] == '-')) ++i;
    // With no number here, pos and value keep what the caller had.
    if (i == start) {
        found = 0;
        return;
    }
    value = CIntRound(Val(text.substr(start - 1, i - start)));
    found = 1;
    pos = i;
}

void NextQuoted(const std::string& text, int& pos, std::string& inner, int& found) {
    const int n = static_cast<int>(text.size());
    int i = pos < 1 ? 1 : pos;
    while (i <= n && kTokenDelims.find(text[i - 1]) != std::string::npos) ++i;
    found = 0;
    if (i > n || text[i - 1] != '"') return;
    size_t close = text.find('"', i);
    if (close == std::string::npos) return;
    inner = text.substr(i, close - i);
    found = 1;
    // close counts from 0, so + 2 is the 1-based place behind the closing quote: in "ab" c it is
    // found at 3 and pos becomes 5, the blank.
    pos = static_cast<int>(close) + 2;
}

void SepToBlank(std::string& text) {
    for (char& c : text)
        if (c == ',' || c == '\t') c = ' ';
}

void SplitKeyValue(std::string& line, std::string& word, std::string& key, std::string& value) {
    size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        word = line;
        line.clear();
    } else {
        word = line.substr(0, blank);
        // The word is taken off line, so a caller can repeat until line is empty: "a=1 b=2" gives
        // key a and value 1 and leaves "b=2".
        line = LTrim(line.substr(blank));
    }
    size_t eq = word.find('=');
    if (eq == std::string::npos) {
        key.clear();
        value.clear();
    } else {
        key = word.substr(0, eq);
        value = word.substr(eq + 1);
    }
}

} // namespace k7q

/*
 * Reads values out of a parsed scenario and refuses what it doesn't understand. CheckDepth runs on
 * the raw text before parsing. While a TakenKeys lives, the readers fetch their fields through
 * Take, TakeSize and Section, and Mark notes those keys in it through a file-wide pointer.
 * RefuseUnknown then walks the same document and throws on what nobody noted, so it has to come
 * after all the sections have been read.
 */
#include "sim/scenread.h"

#include <cctype>
#include <climits>
#include <string>

namespace k7q::sim::scen {

namespace {
// The keys of the file being read; nullptr between readings.
std::set<std::pair<const json*, std::string>>* gTaken = nullptr;
} // namespace

// ---- Keys taken, keys refused -----------------------------------------------------------

TakenKeys::TakenKeys() {
    // One object at a time: the destructor clears the pointer rather than restoring an earlier
    // one.
    gTaken = &taken_;
}

TakenKeys::~TakenKeys() {
    gTaken = nullptr;
}

// A key is identified by the address of its object plus its name. The marks therefore hold only
// for this very document: reading from a copy of an object would leave the original's keys
// unknown. With no TakenKeys alive the call does nothing, so the readers also work without the
// check.
void Mark(const json& obj, const std::string& key) {
    if (gTaken) gTaken->insert({&obj, key});
}

bool TakenKeys::AnyTaken(const json& j) const {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it)
            if (taken_.count({&j, it.key()}) || AnyTaken(it.value())) return true;
    } else if (j.is_array()) {
        for (const json& e : j)
            if (AnyTaken(e)) return true;
    }
    return false;
}

// Goes down through objects and arrays, building the path for the message. Array elements have no
// key of their own, so only objects inside them can be refused; plain values end the descent.
void TakenKeys::RefuseUnknown(const json& j, const std::string& path) const {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string p = path.empty() ? it.key() : path + "." + it.key();
            const bool taken = taken_.count({&j, it.key()}) != 0;
            // A key nobody marked may still be the parent of marked ones. An unmarked empty object
            // has nothing below it and is refused. A marked parent doesn't cover its children:
            // they are checked by the call that follows.
            if (!taken && !AnyTaken(it.value())) throw ScenarioError("scenario: unknown key " + p);
            RefuseUnknown(it.value(), p);
        }
    } else if (j.is_array()) {
        for (size_t i = 0; i < j.size(); ++i) RefuseUnknown(j[i], path + "[" + std::to_string(i) + "]");
    }
}

namespace {
constexpr int kMaxDepth = 64;
} // namespace

// Counts open brackets of both kinds together, skipping strings and comments, where brackets mean
// nothing. It doesn't check that brackets match, and at an unclosed comment it just returns:
// syntax is left to the parser.
void CheckDepth(const std::string& text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            i = text.find('\n', i);
            if (i == std::string::npos) return;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) return;
            ++i;
        } else if (c == '{' || c == '[') {
            // Level 64 is still accepted, the 65th opening bracket throws.
            if (++depth > kMaxDepth)
                throw ScenarioError("scenario: nested deeper than " + std::to_string(kMaxDepth) + " levels");
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
}

// ---- Values -----------------------------------------------------------------------------

int Number(const json& j, const std::string& what) {
    long long v = 0;
    bool ok = false;
    if (j.is_number_integer()) {
        if (j.is_number_unsigned()) {
            const auto u = j.get<unsigned long long>();
            // Compared while still unsigned: after the cast, 18446744073709551615 would be -1 and
            // pass the range check below.
            ok = u <= static_cast<unsigned long long>(INT_MAX);
            v = static_cast<long long>(u);
        } else {
            v = j.get<long long>();
            ok = true;
        }
    } else if (j.is_string()) {
        std::string s = j.get<std::string>();
        bool neg = !s.empty() && s[0] == '-';
        std::string digits = neg ? s.substr(1) : s;
        int base = 10;
        // The sign is already off, so "-0x10" gives -16. A bare "0x" is too short for this branch
        // and fails as decimal because of its x.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            digits = digits.substr(2);
        }
        // Twelve hexadecimal digits are at most 2^48 - 1, so stoll below can't overflow and throw
        // an exception of its own.
        ok = !digits.empty() && digits.size() <= 12;
        for (char c : digits)
            ok = ok && (base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                   : std::isdigit(static_cast<unsigned char>(c)) != 0);
        if (ok) {
            v = std::stoll(digits, nullptr, base);
            if (neg) v = -v;
        }
    }
    if (!ok) throw ScenarioError("scenario: " + what + " is not a whole number: " + j.dump());
    if (v < INT_MIN || v > INT_MAX)
        throw ScenarioError("scenario: " + what + " is out of range: " + j.dump());
    return static_cast<int>(v);
}

void Take(const json& obj, const char* key, int& out, const std::string& where, int lo, int hi) {
    if (!obj.contains(key)) return;
    // Read into a copy, so a refused number leaves the caller's field as it was. The field's
    // default isn't held against the range when the key is absent.
    int v = out;
    Take(obj, key, v, where);
    if (v < lo || v > hi)
        throw ScenarioError("scenario: " + where + key + " must be " + std::to_string(lo) + " to " +
                            std::to_string(hi) + ", not " + std::to_string(v));
    out = v;
}

void TakeSize(const json& obj, int& out, const std::string& where, int lo, int hi) {
    Take(obj, "size", out, where, lo, hi);
    // A power of two shares no bit with the number below it: 256 & 255 is 0, but 384 & 383 is 256.
    // Zero passes too, so lo must be at least 1 to keep it out. The test also runs on the default
    // when the key is absent.
    if ((out & (out - 1)) != 0) throw ScenarioError("scenario: " + where + "size must be a power of two");
}

// ---- Objects ----------------------------------------------------------------------------

void CheckObject(const json& j, const std::string& what) {
    if (!j.is_object()) throw ScenarioError("scenario: " + what + " must be an object");
}

// The pointer leads into obj's own document and lives no longer than that. A key holding JSON null
// counts as present and is refused as no object.
const json* Section(const json& obj, const char* key, const std::string& what) {
    if (!obj.contains(key)) return nullptr;
    Mark(obj, key);
    const json& j = obj.at(key);
    CheckObject(j, what);
    return &j;
}

} // namespace k7q::sim::scen

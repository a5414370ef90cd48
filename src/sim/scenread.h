// The strict reading of a scenario file, shared by the readers of its sections: the
// scenario's unit and boards (scenario.cpp), its modules (scenmodule.cpp), its interface
// boards (scenifboard.cpp) and its loop plugs and loop-back cabling (scenloop.cpp).
//
// Every refusal is a ScenarioError "scenario: <key> <reason>", the key written as the path
// from the file's top ("modules.slots.3.eeprom.size"); LoadScenario puts the file's name in
// front of it.
#pragma once

#include "sim/scenario.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace k7q::sim::scen {

using nlohmann::json;

// A time in milliseconds: never negative, and at most ten minutes.
constexpr int kMaxMs = 600000;
// The time at which a device hangs for good: a week, far beyond any session.
constexpr int kMaxHangMs = 7 * 24 * 3600 * 1000;

// ---- Keys taken, keys refused -----------------------------------------------------------

// Every key the reader took, so that anything left over (a misspelt fault, a key of a
// later version) is refused instead of quietly giving a healthy unit. One lives for the
// reading of one file; Mark records into it.
class TakenKeys {
public:
    TakenKeys();
    ~TakenKeys();
    TakenKeys(const TakenKeys&) = delete;
    TakenKeys& operator=(const TakenKeys&) = delete;

    // Refuses every key below j that nothing took. A key whose value is an object counts as
    // known when something below it was taken, so sections need no separate list of their
    // keys.
    void RefuseUnknown(const json& j, const std::string& path) const;

private:
    bool AnyTaken(const json& j) const;

    std::set<std::pair<const json*, std::string>> taken_;
};

// Records obj's key as taken.
void Mark(const json& obj, const std::string& key);

// The parser would follow any depth, and so would every routine that walks the result:
// refuses absurd nesting before parsing.
void CheckDepth(const std::string& text);

// ---- Values -----------------------------------------------------------------------------

// Numbers are JSON integers, or texts in decimal or 0x-hexadecimal ("0105" is 105, never
// octal). Anything outside an int is refused rather than wrapped.
int Number(const json& j, const std::string& what);

template <class T> void Take(const json& obj, const char* key, T& out, const std::string& where) {
    if (!obj.contains(key)) return;
    Mark(obj, key);
    const json& j = obj.at(key);
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) throw ScenarioError("scenario: " + where + key + " must be true or false");
        out = j.get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) throw ScenarioError("scenario: " + where + key + " must be a text");
        out = j.get<std::string>();
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        if (!j.is_array()) throw ScenarioError("scenario: " + where + key + " must be a list of texts");
        out.clear();
        for (const json& e : j) {
            if (!e.is_string()) throw ScenarioError("scenario: " + where + key + " must be a list of texts");
            out.push_back(e.get<std::string>());
        }
    } else {
        out = Number(j, where + key);
    }
}

// A number with its field's range.
void Take(const json& obj, const char* key, int& out, const std::string& where, int lo, int hi);

// One key of an object: the field it sets and, for a number, the range the field allows.
// A table of keys is read in its order, so a refusal names the same key a reader going
// through the object by hand would have met first.
template <class S> struct Key {
    const char* name;
    std::variant<bool S::*, int S::*, std::string S::*, std::vector<std::string> S::*> field;
    int lo = INT_MIN, hi = INT_MAX;
};

template <class S, size_t N>
void TakeKeys(const json& obj, S& s, const std::string& where, const Key<S> (&keys)[N]) {
    for (const Key<S>& k : keys)
        std::visit(
            [&](auto field) {
                if constexpr (std::is_same_v<decltype(field), int S::*>)
                    Take(obj, k.name, s.*field, where, k.lo, k.hi);
                else
                    Take(obj, k.name, s.*field, where);
            },
            k.field);
}

// Byte fields of a module: "01.02-20/09/12" (hexadecimal pairs between any separators) or
// an array of numbers.
template <size_t N>
void TakeBytes(const json& obj, const char* key, std::array<int, N>& out, const std::string& where) {
    if (!obj.contains(key)) return;
    Mark(obj, key);
    const json& j = obj.at(key);
    std::vector<int> bytes;
    if (j.is_string()) {
        std::string field;
        for (char c : j.get<std::string>() + ".") {
            if (std::isxdigit(static_cast<unsigned char>(c))) {
                field += c;
            } else if (!field.empty()) {
                bytes.push_back(field.size() <= 2 ? std::stoi(field, nullptr, 16) : 0x100);
                field.clear();
            }
        }
    } else if (j.is_array()) {
        for (const json& b : j) bytes.push_back(Number(b, where + key));
    }
    bool fits = bytes.size() == N;
    for (int b : bytes) fits = fits && b >= 0 && b <= 0xFF;
    if (!fits) throw ScenarioError("scenario: " + where + key + " must hold " + std::to_string(N) + " bytes");
    std::copy(bytes.begin(), bytes.end(), out.begin());
}

// A memory size: a power of two in its range.
void TakeSize(const json& obj, int& out, const std::string& where, int lo, int hi);

// ---- Objects, slots and rows ------------------------------------------------------------

void CheckObject(const json& j, const std::string& what);
// The object under key (marked as known), or nullptr when the key is absent.
const json* Section(const json& obj, const char* key, const std::string& what);

// "all" applies to every slot, then "slots" {"3": {...}} to single slots.
template <class T, class F>
void TakeSlots(const json& root, const char* key, std::array<T, 8>& items, const char* what, F take) {
    const json* sec = Section(root, key, key);
    if (!sec) return;
    const std::string k = key;
    if (const json* all = Section(*sec, "all", k + ".all"))
        for (auto& item : items) take(*all, item, k + ".all");
    if (const json* slots = Section(*sec, "slots", k + ".slots")) {
        for (auto it = slots->begin(); it != slots->end(); ++it) {
            int slot = Number(json(it.key()), k + ".slots index");
            if (slot < 0 || slot > 7)
                throw ScenarioError(std::string("scenario: ") + what + " slot out of range: " + it.key());
            Mark(*slots, it.key());
            take(it.value(), items[slot], k + ".slots." + it.key());
        }
    }
}

// Rows by index: {"0": {...}, "3": {...}}.
template <class T, size_t N, class F>
void TakeRows(const json& obj, const char* key, std::array<T, N>& rows, const std::string& where, F take) {
    const std::string k = where + key;
    const json* sec = Section(obj, key, k);
    if (!sec) return;
    for (auto it = sec->begin(); it != sec->end(); ++it) {
        const int i = Number(json(it.key()), k + " index");
        if (i < 0 || i >= static_cast<int>(N))
            throw ScenarioError("scenario: " + k + " index must be 0 to " + std::to_string(N - 1) + ": " +
                                it.key());
        Mark(*sec, it.key());
        CheckObject(it.value(), k + "." + it.key());
        take(it.value(), rows[i], k + "." + it.key() + ".");
    }
}

// Rows that are read by one table of keys.
template <class T, size_t N, size_t K>
void TakeKeyRows(const json& obj, const char* key, std::array<T, N>& rows, const std::string& where,
                 const Key<T> (&keys)[K]) {
    TakeRows(obj, key, rows, where,
             [&](const json& r, T& row, const std::string& at) { TakeKeys(r, row, at, keys); });
}

// ---- Sections read in more than one place -----------------------------------------------

// The sizes a serial EEPROM can have.
bool EepromSize(int size);
// The faults an EEPROM of this size can show.
void TakeEepromFaults(const json& j, EepromScenario& e, const std::string& w, int size);
// A retimer's channels, on a module or an interface board: {"channels": {"2": {"signal":
// false, "best_ctle": "0x60", "rate_kbps": 11880000, "noise": 40, "lock_ms": 250}}}.
void TakeRetimerChannels(const json& j, RetimerChannels& chs, const std::string& where);

// ---- The scenario's sections, each in its own file --------------------------------------

void TakeModule(const json& j, ModuleScenario& m, const std::string& where);
void TakeIfBoard(const json& j, IfBoardScenario& b, const std::string& where);
// Per slot, the plugs of UART 0 and 1.
void TakeLoopPlugs(const json& plugs, std::array<std::array<LoopPlugScenario, 2>, 8>& loopPlugs);
// The loop-back cabling and checker faults; a removal that takes no cable of the cabling is
// refused.
void TakeLoopback(const json& lb, LoopbackScenario& l);

} // namespace k7q::sim::scen

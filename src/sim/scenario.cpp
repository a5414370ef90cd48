#include "sim/scenario.h"

#include "sim/loopback.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <variant>
#include <vector>

namespace k7q::sim {

using nlohmann::json;

namespace {
// A week: far beyond any session.
constexpr int kMaxAckStopMs = 7 * 24 * 3600 * 1000;

// Every key the reader took, so that anything left over (a misspelt fault, a key of a
// later version) is refused instead of quietly giving a healthy unit.
std::set<std::pair<const json*, std::string>>* gTaken = nullptr;

void Mark(const json& obj, const std::string& key) {
    if (gTaken) gTaken->insert({&obj, key});
}

// Numbers are JSON integers, or texts in decimal or 0x-hexadecimal ("0105" is 105, never
// octal). Anything outside an int is refused rather than wrapped.
int Number(const json& j, const std::string& what) {
    long long v = 0;
    bool ok = false;
    if (j.is_number_integer()) {
        if (j.is_number_unsigned()) {
            const auto u = j.get<unsigned long long>();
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
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            digits = digits.substr(2);
        }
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
    if (v < INT_MIN || v > INT_MAX) throw ScenarioError("scenario: " + what + " is out of range: " + j.dump());
    return static_cast<int>(v);
}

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
void Take(const json& obj, const char* key, int& out, const std::string& where, int lo, int hi) {
    if (!obj.contains(key)) return;
    int v = out;
    Take(obj, key, v, where);
    if (v < lo || v > hi)
        throw ScenarioError("scenario: " + where + key + " must be " + std::to_string(lo) + " to " +
                            std::to_string(hi) + ", not " + std::to_string(v));
    out = v;
}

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

// A time in milliseconds: never negative, and at most ten minutes.
constexpr int kMaxMs = 600000;

void CheckObject(const json& j, const std::string& what) {
    if (!j.is_object()) throw ScenarioError("scenario: " + what + " must be an object");
}

// The object under key (marked as known), or nullptr when the key is absent.
const json* Section(const json& obj, const char* key, const std::string& what) {
    if (!obj.contains(key)) return nullptr;
    Mark(obj, key);
    const json& j = obj.at(key);
    CheckObject(j, what);
    return &j;
}

// Refuses every key that nothing took. A key whose value is an object counts as known
// when something below it was taken, so sections need no separate list of their keys.
bool AnyTaken(const json& j) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it)
            if (gTaken->count({&j, it.key()}) || AnyTaken(it.value())) return true;
    } else if (j.is_array()) {
        for (const json& e : j)
            if (AnyTaken(e)) return true;
    }
    return false;
}
void RefuseUnknown(const json& j, const std::string& path) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string p = path.empty() ? it.key() : path + "." + it.key();
            const bool taken = gTaken->count({&j, it.key()}) != 0;
            if (!taken && !AnyTaken(it.value())) throw ScenarioError("scenario: unknown key " + p);
            RefuseUnknown(it.value(), p);
        }
    } else if (j.is_array()) {
        for (size_t i = 0; i < j.size(); ++i) RefuseUnknown(j[i], path + "[" + std::to_string(i) + "]");
    }
}

// The parser would follow any depth, and so would every routine that walks the result:
// refuse absurd nesting before parsing.
constexpr int kMaxDepth = 64;
void CheckDepth(const std::string& text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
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
            if (++depth > kMaxDepth)
                throw ScenarioError("scenario: nested deeper than " + std::to_string(kMaxDepth) + " levels");
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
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
            if (slot < 0 || slot > 7) throw ScenarioError(std::string("scenario: ") + what + " slot out of range: " + it.key());
            Mark(*slots, it.key());
            take(it.value(), items[slot], k + ".slots." + it.key());
        }
    }
}

bool EepromSize(int size) {
    for (int s : {256, 512, 8192, 16384, 32768, 65536})
        if (size == s) return true;
    return false;
}

// The faults an EEPROM of this size can show.
void TakeEepromFaults(const json& j, EepromScenario& e, const std::string& w, int size) {
    using E = EepromScenario;
    const Key<E> keys[] = {
        {"never_ready", &E::neverReady},
        {"write_protected", &E::writeProtected},
        {"stuck_bit", &E::stuckBit, -1, 7},
        {"stuck_addr", &E::stuckAddr, -1, size - 1},
        {"stuck_value", &E::stuckValue, 0, 1},
        {"fail_write_at", &E::failWriteAt, 0, 1000000},
        {"corrupt_read_at", &E::corruptReadAt, 0, 1000000},
    };
    TakeKeys(j, e, w, keys);
}

void TakeEeprom(const json& j, EepromScenario& e, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    using E = EepromScenario;
    static const Key<E> kKeys[] = {
        {"fitted", &E::fitted},
        {"bus", &E::bus},
        {"addr", &E::addr},
        {"size", &E::size},
        {"erased", &E::erased},
        {"corrupt", &E::corrupt},
        {"gx_corrupt", &E::gxCorrupt},
        {"gx_corrupt_preset", &E::gxCorruptPreset, 1, 2},
        {"gx_speed", &E::gxSpeed, 0, 0xFF},
        {"temp_record", &E::tempRecord},
    };
    TakeKeys(j, e, w, kKeys);
    if (e.bus < 0 || e.bus > 255) throw ScenarioError("scenario: " + w + "bus must be 0 to 255");
    if (e.addr < 0 || e.addr > 0xFE || (e.addr & 1))
        throw ScenarioError("scenario: " + w + "addr must be an even 8-bit address");
    if (!EepromSize(e.size))
        throw ScenarioError("scenario: " + w + "size must be 256, 512, 8192, 16384, 32768 or 65536");
    TakeEepromFaults(j, e, w, e.size);
    if (e.stuckAddr >= e.size)
        throw ScenarioError("scenario: " + w + "stuck_addr must be -1 (every address) or inside the device");
    if (!e.corrupt.empty() && e.corrupt != "signature" && e.corrupt != "checksum" && e.corrupt != "product_id" &&
        e.corrupt != "mac2" && e.corrupt != "size")
        throw ScenarioError("scenario: " + w + "corrupt must be signature, checksum, product_id, mac2 or size");
    if (!e.gxCorrupt.empty() && e.gxCorrupt != "signature" && e.gxCorrupt != "checksum")
        throw ScenarioError("scenario: " + w + "gx_corrupt must be signature or checksum");
}

void TakeTemp(const json& j, TempScenario& t, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    using T = TempScenario;
    static const Key<T> kKeys[] = {
        {"ambient", &T::ambient},
        {"warm", &T::warm},
        {"code_zero", &T::codeZero},
        {"log_empty", &T::logEmpty},
        {"echo_lag", &T::echoLag},
        {"echo_wrong", &T::echoWrong},
        {"log_code_stuck", &T::logCodeStuck, -1, 3},
        {"code_all_ones", &T::codeOnes},
    };
    TakeKeys(j, t, w, kKeys);
    if (j.contains("offset")) {
        int offset = 0;
        Take(j, "offset", offset, w, -10, 10);
        t.offset = offset;
    }
    if (t.ambient < -40 || t.ambient > 100 || t.warm < -40 || t.warm > 100)
        throw ScenarioError("scenario: " + w + "ambient and warm must be -40 to 100 degrees");
    if (t.echoLag < 0 || t.echoLag > 100) throw ScenarioError("scenario: " + w + "echo_lag must be 0 to 100");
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
            throw ScenarioError("scenario: " + k + " index must be 0 to " + std::to_string(N - 1) + ": " + it.key());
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

// {"channels": {"2": {"signal": false, "best_ctle": "0x60", "rate_kbps": 11880000,
//  "noise": 40, "lock_ms": 250}}}
void TakeRetimerChannels(const json& j, RetimerChannels& chs, const std::string& where) {
    using C = RetimerChannelScenario;
    static const Key<C> kKeys[] = {
        {"signal", &C::signal},
        {"best_ctle", &C::bestCtle, 0, 0xFF},
        {"rate_kbps", &C::rateKbps, 100000, 30000000},
        {"noise", &C::noise, 0, 90},
        {"lock_ms", &C::lockMs, 0, kMaxMs},
    };
    TakeKeyRows(j, "channels", chs, where, kKeys);
}

// A memory size: a power of two in its range.
void TakeSize(const json& obj, int& out, const std::string& where, int lo, int hi) {
    Take(obj, "size", out, where, lo, hi);
    if ((out & (out - 1)) != 0) throw ScenarioError("scenario: " + where + "size must be a power of two");
}

void TakeModule(const json& j, ModuleScenario& m, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    using M = ModuleScenario;
    static const Key<M> kLink[] = {
        {"fitted", &M::fitted},
        {"powered", &M::powered},
        {"booted", &M::booted},
        {"never_ack", &M::neverAck},
        {"ack_delay_us", &M::ackDelayUs, 0, 1000000},
        {"ack_after_polls", &M::ackAfterPolls, 0, 100000000},
        {"bad_ack", &M::badAck},
        {"stop_ack_after", &M::stopAckAfter, -1, INT_MAX},
        {"ack_stops_after_ms", &M::ackStopsAfterMs, -1, kMaxAckStopMs},
        {"fpga_name", &M::fpgaName},
    };
    TakeKeys(j, m, w, kLink);
    TakeBytes(j, "firmware_version", m.version, w);
    TakeBytes(j, "io_board_id", m.ioBoardId, w);
    static const Key<M> kStore[] = {
        {"images", &M::images},
        {"selected", &M::selected},
        {"refuse_chunk", &M::refuseChunk},
        {"refuse_execute", &M::refuseExecute},
        {"store_full", &M::storeFull},
        {"reboot_hangs", &M::rebootHangs},
    };
    TakeKeys(j, m, w, kStore);
    if (const json* x = Section(j, "xcvr", w + "xcvr")) {
        // {"busy_stuck": true, "count_never_done": true}
        using X = XcvrScenario;
        static const Key<X> kRate[] = {
            {"busy_stuck", &X::busyStuck},
            {"count_never_done", &X::countNeverDone},
            {"rx_rate_stuck_lch", &X::rxRateStuckLch, -1, 23},
            {"rx_rate_stuck_field", &X::rxRateStuckField, 0, 0x38},
        };
        static const Key<X> kAdapt[] = {
            {"adapt_never_done", &X::adaptNeverDone},
            {"dfe_seed", &X::dfeSeed, 0, 0x7FFFFFFF},
            {"pll_never_locks", &X::pllNeverLocks, -1, 66},
            {"zero_divider_target", &X::zeroDividerTarget, -1, 66},
            {"zero_divider_reg", &X::zeroDividerReg, 0x400, 0x7FC},
        };
        TakeKeys(*x, m.xcvr, w + "xcvr.", kRate);
        if ((m.xcvr.rxRateStuckField & 7) != 0)
            throw ScenarioError("scenario: " + w +
                                "xcvr.rx_rate_stuck_field must be a field value 0, 8, ... 56");
        TakeKeys(*x, m.xcvr, w + "xcvr.", kAdapt);
    }
    // {"udp": {"1": {"link_down": true, "arp_answer_on_request": 2049, "crc_per_s": 5}}}
    using U = UdpCoreScenario;
    static const Key<U> kUdp[] = {
        {"link_down", &U::linkDown},
        {"arp_never_answered", &U::arpNeverAnswered},
        {"arp_answer_on_request", &U::arpAnswerOnRequest, 0, 100000000},
        {"crc_per_s", &U::crcPerS, 0, 10000000},
        {"overflow_per_s", &U::overflowPerS, 0, 10000000},
        {"packet_err_per_s", &U::packetErrPerS, 0, 10000000},
        {"pause_per_s", &U::pausePerS, 0, 10000000},
        {"tx_framing_per_s", &U::txFramingPerS, 0, 10000000},
        {"partner_kbps", &U::partnerKbps, 1000000, 30000000},
        {"link_drop_ms", &U::linkDropMs, -1, 600000},
    };
    TakeKeyRows(j, "udp", m.udp, w, kUdp);
    // {"link_counters": {"video": {"2": {"crc_per_s": 40, "error": true, "no_video": true}}}}
    if (const json* lc = Section(j, "link_counters", w + "link_counters")) {
        auto row = [](const json& r, LinkRowScenario& c, const std::string& at) {
            Take(r, "crc_per_s", c.crcPerS, at, 0, 10000000);
            Take(r, "error", c.errorFlag, at);
            Take(r, "no_video", c.noVideo, at);
        };
        const std::string at = w + "link_counters.";
        TakeRows(*lc, "video", m.videoRows, at, row);
        TakeRows(*lc, "hps", m.hpsRows, at, row);
        TakeRows(*lc, "blocks", m.blockRows, at, row);
    }
    // {"video_in": {"1": {"never_locks": true, "lock_after_writes": 3, "crc_per_read": 5, "pvid": true}}}
    TakeRows(j, "video_in", m.vidIn, w, [](const json& r, VidInScenario& c, const std::string& at) {
        Take(r, "never_locks", c.neverLocks, at);
        Take(r, "lock_after_writes", c.lockAfterWrites, at, 1, 1000000);
        Take(r, "crc_per_read", c.crcPerRead, at, 0, 127);
        Take(r, "pvid", c.pvidPerRead, at);
    });
    // {"sdi": {"5": {"signal": true, "crc_per_frame": 2, "pvid_per_frame": true, "loses_lock": false}}}
    TakeRows(j, "sdi", m.sdi, w, [](const json& r, SdiScenario& c, const std::string& at) {
        Take(r, "signal", c.signal, at);
        Take(r, "kind", c.kind, at, 0, 0xDF);
        Take(r, "channel", c.channel, at, -1, 23);
        if (c.kind & 0x20) throw ScenarioError("scenario: " + at + "kind must leave bit 5 (lock) clear");
        Take(r, "crc_per_frame", c.crcPerFrame, at, 0, 127);
        Take(r, "pvid_per_frame", c.pvidPerFrame, at);
        Take(r, "loses_lock", c.losesLock, at);
    });
    if (j.contains("eeprom")) {
        Mark(j, "eeprom");
        TakeEeprom(j.at("eeprom"), m.eeprom, w + "eeprom");
    }
    if (j.contains("eeproms")) {
        // Further EEPROMs: [{"bus": 2, "addr": "0xA2", "size": 256}, ...]
        Mark(j, "eeproms");
        const json& list = j.at("eeproms");
        if (!list.is_array() || list.size() > 16)
            throw ScenarioError("scenario: " + w + "eeproms must be a list of at most 16 EEPROMs");
        m.eeproms.assign(list.size(), EepromScenario{});
        for (size_t i = 0; i < list.size(); ++i)
            TakeEeprom(list[i], m.eeproms[i], w + "eeproms[" + std::to_string(i) + "]");
    }
    if (j.contains("temp")) {
        Mark(j, "temp");
        TakeTemp(j.at("temp"), m.temp, w + "temp");
    }
    if (const json* gp = Section(j, "gen", w + "gen")) {
        // {"gxb_type": 3, "gxb_info1": 20, "sfp_test_loop": 0, "options": 16,
        //  "ddr_uncalibrated": true, "ddr_never_calibrates": true, "ddr_errors_per_sec": 100}
        const std::string wg = w + "gen.";
        using G = GenScenario;
        static const Key<G> kKeys[] = {
            {"gxb_type", &G::gxbType},
            {"gxb_info1", &G::gxbInfo1},
            {"sfp_test_loop", &G::sfpTestLoop},
            {"options", &G::options},
            {"ddr_uncalibrated", &G::ddrUncalibrated},
            {"ddr_never_calibrates", &G::ddrNeverCalibrates},
            {"ddr_errors_per_sec", &G::ddrErrorsPerSec},
            {"out_rate_mask", &G::outRateMask, 0, 0xFF},
        };
        TakeKeys(*gp, m.gen, wg, kKeys);
        // The transceiver type word: 0x100 marks the newer transceiver generation.
        if (m.gen.gxbType < 0 || m.gen.gxbType > 0xFFFF)
            throw ScenarioError("scenario: " + wg + "gxb_type must be 0 to 0xFFFF");
        if (m.gen.options < 0 || m.gen.options > 0xFF)
            throw ScenarioError("scenario: " + wg + "options is a single byte");
        if (m.gen.sfpTestLoop < 0 || m.gen.sfpTestLoop > 3)
            throw ScenarioError("scenario: " + wg + "sfp_test_loop must be 0 to 3");
        if (m.gen.ddrErrorsPerSec < 0 || m.gen.ddrErrorsPerSec > 1000000)
            throw ScenarioError("scenario: " + wg + "ddr_errors_per_sec must be 0 to 1000000");
    }
    static const Key<M> kVideo[] = {
        {"dpr_bad_read", &M::dprBadRead, -1, 8191},
        {"io_link_stuck_bits", &M::ioLinkStuckBits, 0, 0xFF},
        {"y5_noise", &M::y5Noise, 0, 255},
        {"field_skip_after", &M::fieldSkipAfter, -1, 100000000},
        {"fifo_equilibrium", &M::fifoEquilibrium, 0, 4095},
        {"vidbuf_err_flags", &M::vidBufErrFlags, 0, 0xFF},
        {"codec_stuck", &M::codecStuck},
    };
    TakeKeys(j, m, w, kVideo);
    // {"dma": {"net_done_us": 2000, "net_never_done": true, "hps_never_done": true}}
    if (const json* d = Section(j, "dma", w + "dma")) {
        Take(*d, "net_done_us", m.dma.netDoneUs, w + "dma.", 0, 10000000);
        Take(*d, "net_never_done", m.dma.netNeverDone, w + "dma.");
        Take(*d, "hps_never_done", m.dma.hpsNeverDone, w + "dma.");
    }
    // {"ptp": {"link_down": true, "clear_after_read": true, "flip_reg": 5, "flip_bit": 2}}
    if (const json* pt = Section(j, "ptp", w + "ptp")) {
        Take(*pt, "link_down", m.ptp.linkDown, w + "ptp.");
        Take(*pt, "clear_after_read", m.ptp.clearAfterRead, w + "ptp.");
        Take(*pt, "flip_reg", m.ptp.flipReg, w + "ptp.", -1, 15);
        Take(*pt, "flip_bit", m.ptp.flipBit, w + "ptp.", 0, 8);
    }
    // {"mem_stuck": {"addr": "0x1000", "bit": 5, "level": 0}}
    if (const json* ms = Section(j, "mem_stuck", w + "mem_stuck")) {
        Take(*ms, "addr", m.memStuckAddr, w + "mem_stuck.", 0, 0x1FFFFFFF);
        Take(*ms, "bit", m.memStuckBit, w + "mem_stuck.", 0, 31);
        Take(*ms, "level", m.memStuckLevel, w + "mem_stuck.", 0, 1);
    }
    Take(j, "lr_field_odd", m.lrFieldOdd, w);
    Take(j, "lr_audio_bad_word", m.lrAudioBadWord, w, -1, 0x7FFFFF);
    // {"spi_flash": {"size": "0x40000", "id": [1, 2, 18], "erase_hangs": 2, "stuck_sector": 1,
    //  "status_ignored": true, "fitted": false}}
    if (const json* f = Section(j, "spi_flash", w + "spi_flash")) {
        const std::string wf = w + "spi_flash.";
        Take(*f, "fitted", m.spiFlash.fitted, wf);
        TakeSize(*f, m.spiFlash.size, wf, 0x10000, 0x1000000);
        TakeBytes(*f, "id", m.spiFlash.id, wf);
        const int sectors = m.spiFlash.size / 0x10000;
        Take(*f, "erase_hangs", m.spiFlash.eraseHangs, wf, -1, sectors - 1);
        Take(*f, "stuck_sector", m.spiFlash.stuckSector, wf, -1, sectors - 1);
        Take(*f, "status_ignored", m.spiFlash.statusIgnored, wf);
    }
    // {"spi_eeprom": {"size": 8192, "status_ignored": true, "fitted": false}}
    if (const json* e = Section(j, "spi_eeprom", w + "spi_eeprom")) {
        const std::string we = w + "spi_eeprom.";
        Take(*e, "fitted", m.spiEeprom.fitted, we);
        TakeSize(*e, m.spiEeprom.size, we, 0x400, 0x10000);
        Take(*e, "status_ignored", m.spiEeprom.statusIgnored, we);
    }
    // {"retimer": {"fitted": true, "bus": 0, "addr": "0x30",
    //  "channels": {"2": {"signal": false, "best_ctle": "0x60"}}}}
    if (const json* r = Section(j, "retimer", w + "retimer")) {
        const std::string wr = w + "retimer.";
        Take(*r, "fitted", m.retimer.fitted, wr);
        Take(*r, "bus", m.retimer.bus, wr, 0, 255);
        Take(*r, "addr", m.retimer.addr, wr, 0, 0xFE);
        if (m.retimer.addr & 1) throw ScenarioError("scenario: " + wr + "addr must be an even 8-bit address");
        TakeRetimerChannels(*r, m.retimer.channels, wr);
    }
    if (j.contains("i2c_devices")) {
        // [{"bus": 1, "address": "0xA0"}, ...]; an empty list leaves the buses silent.
        Mark(j, "i2c_devices");
        const json& list = j.at("i2c_devices");
        if (!list.is_array()) throw ScenarioError("scenario: " + w + "i2c_devices must be a list");
        m.i2cDevices.clear();
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string e = w + "i2c_devices[" + std::to_string(i) + "].";
            CheckObject(list[i], e);
            int bus = 0, address = 0;
            Take(list[i], "bus", bus, e, 0, 2);
            Take(list[i], "address", address, e, 0, 0xFF);
            m.i2cDevices.push_back({bus, address});
        }
    }
    if (m.badAck < -1 || m.badAck == 0 || m.badAck > 254)
        throw ScenarioError("scenario: " + w + "bad_ack must be an error code 1 to 254 (-1: none)");
    if (m.fpgaName.size() > 64)
        throw ScenarioError("scenario: " + w + "fpga_name is longer than 64 characters");
    if (m.images.size() > 32) throw ScenarioError("scenario: " + w + "images holds at most 32 names");
    for (const auto& name : m.images)
        if (name.empty() || name.size() > 64)
            throw ScenarioError("scenario: " + w + "images are names of 1 to 64 characters");
    if (m.selected != "DEFAULT" && std::find(m.images.begin(), m.images.end(), m.selected) == m.images.end())
        throw ScenarioError("scenario: " + w + "selected must be DEFAULT or one of the images");
    if (m.refuseChunk < 0) throw ScenarioError("scenario: " + w + "refuse_chunk must not be negative");
}
void TakePowerPic(const json& j, PowerPicScenario& p, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    using P = PowerPicScenario;
    static const Key<P> kKeys[] = {
        {"start_on", &P::startOn},
        {"silent", &P::silent},
        {"tx_stuck", &P::txStuck},
        {"reply_gap_ms", &P::replyGapMs, 0, kMaxMs},
        {"boot_delay_ms", &P::bootDelayMs, 0, kMaxMs},
        {"boot_after_cycles", &P::bootAfterCycles, 0, 1000},
        {"never_boots", &P::neverBoots},
        {"boot_loader_version", &P::bootLoaderVersion},
        {"app_version", &P::appVersion},
        {"error_status", &P::errStatus},
        {"status_bytes", &P::statusBytes, 0, 19},
    };
    TakeKeys(j, p, w, kKeys);
    if (const json* rails = Section(j, "rail_mv", w + "rail_mv")) {
        static const char* const kRails[7] = {"Vcore", "0V95", "VGX", "VDDR", "1V8", "3V0", "5V0"};
        for (int r = 0; r < 7; ++r) Take(*rails, kRails[r], p.railMv[r], w + "rail_mv.", 0, 5000);
    }
    if (p.bootLoaderVersion < 0 || p.bootLoaderVersion > 0xFFFF || p.appVersion < 0 || p.appVersion > 0xFFFF)
        throw ScenarioError("scenario: " + w + "versions are two bytes, major << 8 | minor");
    if (p.errStatus < 0 || p.errStatus > 0xFF) throw ScenarioError("scenario: " + w + "error_status is one byte");
}
void TakeGenUart(const json& j, GenUartScenario& u, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    Take(j, "enabled", u.enabled, w);
    Take(j, "divisor", u.divisor, w, 0, 0xFFFF);
    Take(j, "framing", u.framing, w);
    if (const json* pic = Section(j, "pic", w + "pic")) TakePowerPic(*pic, u.pic, w + "pic");
}
// "i2c": [{"bus": 1, "address": "0xA0", ...}, ...]: an entry at the place of one of the
// board's devices changes only the keys it gives; any other adds a device.
void TakeIfI2c(const json& j, IfBoardScenario& b, const std::string& w) {
    Mark(j, "i2c");
    const json& list = j.at("i2c");
    if (!list.is_array() || list.size() > 32)
        throw ScenarioError("scenario: " + w + "i2c must be a list of at most 32 devices");
    for (size_t i = 0; i < list.size(); ++i) {
        const json& e = list[i];
        const std::string at = w + "i2c[" + std::to_string(i) + "].";
        CheckObject(e, at);
        if (!e.contains("bus") || !e.contains("address"))
            throw ScenarioError("scenario: " + at + "bus and address are required");
        int bus = 0, addr = 0;
        Take(e, "bus", bus, at, 0, 7);
        Take(e, "address", addr, at, 0, 0xFE);
        if (addr & 1) throw ScenarioError("scenario: " + at + "address must be an even 8-bit address");
        auto it = std::find_if(b.i2c.begin(), b.i2c.end(),
                               [&](const I2cDevScenario& d) { return d.bus == bus && d.addr == addr; });
        if (it == b.i2c.end()) {
            if (!e.contains("kind")) throw ScenarioError("scenario: " + at + "kind is required for a new device");
            b.i2c.push_back({});
            it = b.i2c.end() - 1;
            it->bus = bus;
            it->addr = addr;
        }
        I2cDevScenario& d = *it;
        using D = I2cDevScenario;
        static const Key<D> kKeys[] = {
            {"kind", &D::kind}, {"fitted", &D::fitted}, {"size", &D::size, 1, 65536},
            {"part", &D::part}, {"rev", &D::rev},       {"serial", &D::serial},
        };
        TakeKeys(e, d, at, kKeys);
        if (d.kind == "sfp") d.size = 256;
        if (d.kind != "eeprom" && d.kind != "reg" && d.kind != "sfp" && d.kind != "retimer")
            throw ScenarioError("scenario: " + at + "kind must be eeprom, reg, sfp or retimer");
        if (d.kind == "eeprom" && !EepromSize(d.size))
            throw ScenarioError("scenario: " + at + "size must be 256, 512, 8192, 16384, 32768 or 65536");
        if (d.kind == "reg" && d.size > 256) throw ScenarioError("scenario: " + at + "size must be 1 to 256");
        if (d.part.size() > 16 || d.rev.size() > 4 || d.serial.size() > 16)
            throw ScenarioError("scenario: " + at + "part, serial at most 16 characters, rev at most 4");
        auto bytes = [&](const char* key, std::vector<int>& out, int hi) {
            if (!e.contains(key)) return;
            Mark(e, key);
            const json& l = e.at(key);
            if (!l.is_array() || static_cast<int>(l.size()) > d.size)
                throw ScenarioError("scenario: " + at + key + " must be a list of at most the device's size");
            out.clear();
            for (const json& v : l) {
                const int x = Number(v, at + key);
                if (x < 0 || x > hi)
                    throw ScenarioError("scenario: " + at + key + " must hold 0 to " + std::to_string(hi));
                out.push_back(x);
            }
        };
        bytes("content", d.content, 0xFF);
        bytes("read_only", d.readOnly, d.size - 1);
        if (static_cast<int>(d.content.size()) > d.size)
            throw ScenarioError("scenario: " + at + "content is larger than the device");
        TakeEepromFaults(e, d.faults, at, d.size);
    }
}

void TakeIfBoard(const json& j, IfBoardScenario& b, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    using B = IfBoardScenario;
    static const Key<B> kKeys[] = {
        {"fitted", &B::fitted},
        {"family", &B::family},
        {"type", &B::type},
        {"revision", &B::revision},
        {"variant", &B::variant},
        {"boot_loader_version", &B::bootLoaderVersion},
        {"firmware_version", &B::firmwareVersion},
        {"state", &B::state},
        {"silent", &B::silent},
        {"bad_checksum", &B::badChecksum},
        {"refuse", &B::refuse},
        {"truncate", &B::truncate},
        {"stray_bytes", &B::strayBytes},
        {"debug_silent", &B::debugSilent},
        {"status_silent", &B::statusSilent},
    };
    TakeKeys(j, b, w, kKeys);
    // {"sfp": {"1": {"light": false, "rx_level1": 10}}, "status_silent": true}
    using C = SfpCageScenario;
    static const Key<C> kSfp[] = {
        {"tx_on", &C::txOn},
        {"tx_fault", &C::txFault},
        {"light", &C::light},
        {"tx_level1", &C::txLevel1, 0, 255},
        {"tx_level2", &C::txLevel2, 0, 255},
        {"rx_level1", &C::rxLevel1, 0, 255},
        {"rx_level2", &C::rxLevel2, 0, 255},
        {"code", &C::code, 0, 255},
    };
    TakeKeyRows(j, "sfp", b.sfp, w, kSfp);
    if (const json* gp = Section(j, "gs", w + "gs")) {
        using G = GsChainScenario;
        static const Key<G> kGs[] = {
            {"eye_width", &G::eyeWidth, 0, 31},
            {"dead_chip", &G::deadChip, -1, 3},
            {"unlocked_mask", &G::unlockedMask, 0, 15},
            {"flip_echo", &G::flipEcho},
            {"flip_data", &G::flipData},
            {"eye_bytes", &G::eyeBytes, -1, 65535},
            {"rail_1v8_mv", &G::rail1v8, 0, 4092},
            {"rail_3v3_mv", &G::rail3v3, 0, 4092},
            {"odd_firmware", &G::oddFirmware},
        };
        TakeKeys(*gp, b.gs, w + "gs.", kGs);
    }
    // {"lmh": {"devices": [{"signal": "none"}, {}, {"cable_m": 120}, {}], "capture_stuck": 2}}
    if (const json* lp = Section(j, "lmh", w + "lmh")) {
        const std::string lw = w + "lmh.";
        Take(*lp, "capture_stuck", b.lmh.captureStuck, lw, 0, 4);
        if (lp->contains("devices")) {
            Mark(*lp, "devices");
            const json& l = lp->at("devices");
            if (!l.is_array() || l.size() > 4) throw ScenarioError("scenario: " + lw + "devices must be a list of at most 4");
            for (size_t i = 0; i < l.size(); ++i) {
                const std::string dw = lw + "devices[" + std::to_string(i) + "].";
                CheckObject(l[i], dw);
                LmhDevScenario& d = b.lmh.dev[i];
                Take(l[i], "signal", d.signal, dw);
                Take(l[i], "cable_m", d.cableM, dw, 0, 400);
                static const char* const kSignals[] = {"SD", "HD", "3G", "6G", "12G", "10G", "none"};
                if (std::find(std::begin(kSignals), std::end(kSignals), d.signal) == std::end(kSignals))
                    throw ScenarioError("scenario: " + dw + "signal must be SD, HD, 3G, 6G, 12G, 10G or none");
            }
        }
    }
    if (const json* rp = Section(j, "retimer", w + "retimer")) TakeRetimerChannels(*rp, b.retimer.channels, w + "retimer.");
    if (const json* mp = Section(j, "macom", w + "macom"))
        Take(*mp, "stuck_device", b.macom.stuckDevice, w + "macom.", 0, 4);
    if (j.contains("type")) b.i2c = DefaultIfI2c(b.type);
    if (j.contains("i2c")) TakeIfI2c(j, b, w);
    if (b.family != "ZQVA" && b.family != "TQVA") throw ScenarioError("scenario: " + w + "family must be ZQVA or TQVA");
    for (int v : {b.type, b.revision, b.variant, b.bootLoaderVersion})
        if (v < 0 || v > 0xFF) throw ScenarioError("scenario: " + w + "identity fields are single bytes");
    if (b.firmwareVersion < 0 || b.firmwareVersion > 0xFFFF)
        throw ScenarioError("scenario: " + w + "firmware_version is two bytes, major << 8 | minor");
    if (b.state != "app" && b.state != "debug115" && b.state != "debug320" && b.state != "boot")
        throw ScenarioError("scenario: " + w + "state must be app, debug115, debug320 or boot");
    if (b.refuse < -1 || b.refuse > 4) throw ScenarioError("scenario: " + w + "refuse must be -1 (none) or 0 to 4");
    if (b.strayBytes < 0 || b.strayBytes > 64) throw ScenarioError("scenario: " + w + "stray_bytes must be 0 to 64");
}

// A loop-back channel end "slot.NAME" ("1.PGM3", "0.Vlk7", "7.MONR") or "slot.LCH" ("3.17").
void LoopEnd(const json& j, const std::string& what, int& slot, int& lch) {
    static const std::pair<const char*, int> kNames[] = {
        {"PGM1", 20}, {"PGM2", 18}, {"PGM3", 17}, {"PGM4", 19}, {"MV", 16},   {"MONR", 15}, {"MIX1", 1},
        {"MIX2", 2},  {"MIX3", 3},  {"MIX4", 4},  {"Vlk1", 8},  {"Vlk2", 9},  {"Vlk3", 10}, {"Vlk4", 11},
        {"Vlk5", 12}, {"Vlk6", 13}, {"Vlk7", 14}};
    const std::string bad = "scenario: " + what + " must name a channel as slot.NAME, e.g. \"1.PGM3\"";
    if (!j.is_string()) throw ScenarioError(bad);
    const std::string s = j.get<std::string>();
    const size_t dot = s.find('.');
    if (dot != 1 || s[0] < '0' || s[0] > '7') throw ScenarioError(bad);
    slot = s[0] - '0';
    const std::string name = s.substr(2);
    lch = -1;
    for (const auto& [n, l] : kNames)
        if (name == n) lch = l;
    if (lch < 0 && !name.empty() && name.size() <= 2 &&
        std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        lch = std::stoi(name);
    if (lch < 1 || lch > 20) throw ScenarioError(bad);
}

void TakeLoopback(const json& lb, LoopbackScenario& l) {
    const std::string w = "loopback.";
    Take(lb, "default_cabling", l.defaultCabling, w);
    Take(lb, "all_self", l.allSelf, w);
    for (const char* key : {"add", "remove"}) {
        if (!lb.contains(key)) continue;
        Mark(lb, key);
        const json& list = lb.at(key);
        if (!list.is_array() || list.size() > 400)
            throw ScenarioError("scenario: " + w + key + " must be a list of at most 400 cables");
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string at = w + key + "[" + std::to_string(i) + "].";
            CheckObject(list[i], at);
            LoopCableScenario c;
            if (!list[i].contains("from") || !list[i].contains("to"))
                throw ScenarioError("scenario: " + at + " needs from and to");
            Mark(list[i], "from");
            Mark(list[i], "to");
            LoopEnd(list[i].at("from"), at + "from", c.txSlot, c.txLch);
            LoopEnd(list[i].at("to"), at + "to", c.rxSlot, c.rxLch);
            const bool boardGiven = list[i].contains("board");
            Take(list[i], "board", c.board, at);
            if (std::string(key) == "add") {
                l.add.push_back(c);
                continue;
            }
            LoopRemovalScenario r;
            r.txSlot = c.txSlot;
            r.txLch = c.txLch;
            r.rxSlot = c.rxSlot;
            r.rxLch = c.rxLch;
            if (boardGiven) r.board = c.board;
            r.entry = w + key + "[" + std::to_string(i) + "] " + list[i].dump();
            l.remove.push_back(r);
        }
    }
    if (lb.contains("faults")) {
        Mark(lb, "faults");
        const json& list = lb.at("faults");
        if (!list.is_array() || list.size() > 160)
            throw ScenarioError("scenario: " + w + "faults must be a list of at most 160 faults");
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string at = w + "faults[" + std::to_string(i) + "].";
            CheckObject(list[i], at);
            LoopFaultScenario f;
            if (!list[i].contains("channel")) throw ScenarioError("scenario: " + at + " needs a channel");
            Mark(list[i], "channel");
            LoopEnd(list[i].at("channel"), at + "channel", f.slot, f.lch);
            Take(list[i], "no_video", f.noVideo, at);
            Take(list[i], "crc_per_read", f.crcPerRead, at, 0, 127);
            Take(list[i], "pvid", f.pvid, at);
            Take(list[i], "first_reads", f.firstReads, at, 0, 100000000);
            l.faults.push_back(f);
        }
    }
}
} // namespace

std::vector<I2cDevScenario> DefaultIfI2c(int type) {
    if (type != 4 && type != 5 && type != 64 && type != 128) return {};
    std::vector<I2cDevScenario> d;
    auto add = [&](int bus, int addr, const char* kind, int size) -> I2cDevScenario& {
        d.push_back({});
        d.back().bus = bus;
        d.back().addr = addr;
        d.back().kind = kind;
        d.back().size = size;
        return d.back();
    };
    const char* parts[2] = {"SDI-12G-RX", "SDI-12G-TX"};
    const char* serials[2] = {"S1001", "S1002"};
    for (int cage = 0; cage < 2; ++cage) {
        I2cDevScenario& id = add(1 + cage, 0xA0, "sfp", 256);
        id.part = parts[cage];
        id.rev = "A1";
        id.serial = serials[cage];
        // Diagnostics: alarm and warning thresholds, then the live readings at 96-105
        // (35.5 degrees, 3.30 V, 6 mA bias, 0.5 mW out, 0.4 mW in) and the status byte.
        I2cDevScenario& diag = add(1 + cage, 0xA2, "reg", 256);
        diag.content.assign(128, 0);
        const int live[] = {0x23, 0x80, 0x80, 0xE8, 0x0B, 0xB8, 0x13, 0x88, 0x0F, 0xA0};
        for (int k = 0; k < 10; ++k) diag.content[96 + k] = live[k];
        for (int r = 0; r < 110; ++r) diag.readOnly.push_back(r);
    }
    I2cDevScenario& reg = add(1, 0x6E, "reg", 256);
    reg.readOnly = {0xF0, 0xF1};
    add(0, 0x30, type == 4 || type == 5 ? "retimer" : "reg", 256);
    add(0, 0xAE, "eeprom", 32768);
    return d;
}

Scenario ParseScenario(const std::string& jsonText) {
    CheckDepth(jsonText);
    json root;
    try {
        root = json::parse(jsonText, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::parse_error& e) {
        throw ScenarioError(std::string("scenario: not valid JSON: ") + e.what());
    }
    CheckObject(root, "the scenario");
    std::set<std::pair<const json*, std::string>> taken;
    gTaken = &taken;
    struct Reset {
        ~Reset() { gTaken = nullptr; }
    } reset;

    Scenario sc;
    Take(root, "name", sc.name, "");
    Take(root, "board_flag", sc.boardFlag, "", 0, 0xFF);
    if (const json* g = Section(root, "genlock", "genlock")) {
        using G = GenlockScenario;
        static const Key<G> kKeys[] = {
            {"fitted", &G::fitted},
            {"identity", &G::identity, 0, 0xFF},
            {"reset_busy_ms", &G::resetBusyMs, 0, kMaxMs},
            {"input_std", &G::inputStd, -1, 7},
            {"locked", &G::locked},
            {"counter_stuck", &G::counterStuck},
            {"never_back", &G::neverBack},
            {"ptp_info", &G::ptpInfo, 0, 255},
        };
        TakeKeys(*g, sc.genlock, "genlock.", kKeys);
        if (const json* regs = Section(*g, "registers", "genlock.registers")) {
            for (auto it = regs->begin(); it != regs->end(); ++it) {
                int index = Number(json(it.key()), "genlock.registers index");
                if (index < 0 || index > 255)
                    throw ScenarioError("scenario: genlock.registers index must be 0 to 255: " + it.key());
                int value = Number(it.value(), "genlock.registers." + it.key());
                if (value < 0 || value > 0xFF)
                    throw ScenarioError("scenario: genlock.registers." + it.key() + " must be 0 to 255");
                Mark(*regs, it.key());
                sc.genlock.registers[index] = value;
            }
        }
    }
    if (root.contains("boards")) {
        Mark(root, "boards");
        const json& boards = root.at("boards");
        if (!boards.is_array() || boards.size() > 2)
            throw ScenarioError("scenario: boards must be a list of at most two boards");
        for (size_t b = 0; b < boards.size(); ++b) {
            const std::string where = "boards[" + std::to_string(b) + "].";
            CheckObject(boards[b], where);
            using S = BoardScenario;
            static const Key<S> kKeys[] = {
                {"fitted", &S::fitted},    {"id", &S::id, 0, 0xFF},   {"ide", &S::ide, 0, 0xFF},
                {"rbf", &S::rbf, 0, 0xFF}, {"pcb", &S::pcb, 0, 0xFF},
            };
            TakeKeys(boards[b], sc.boards[b], where, kKeys);
        }
    }
    TakeSlots(root, "modules", sc.modules, "module", TakeModule);
    TakeSlots(root, "power_pics", sc.powerPics, "power PIC", TakePowerPic);
    if (const json* u = Section(root, "j2f_uart", "j2f_uart")) TakeGenUart(*u, sc.j2fUart, "j2f_uart");
    if (const json* u = Section(root, "n8l_uart", "n8l_uart")) TakeGenUart(*u, sc.n8lUart, "n8l_uart");
    TakeSlots(root, "ifboards", sc.ifBoards, "interface-board", TakeIfBoard);
    if (const json* fp = Section(root, "power_up_faults", "power_up_faults")) {
        // {"from": 4, "missing_slot": 3, "io_board_slot": 2, "io_board_id": "...", "genlock_never_back": true}
        const json& f = *fp;
        PowerUpFaultScenario& pf = sc.powerUpFault;
        Take(f, "from", pf.fromPowerUp, "power_up_faults.");
        Take(f, "missing_slot", pf.missingSlot, "power_up_faults.");
        Take(f, "io_board_slot", pf.ioBoardSlot, "power_up_faults.");
        TakeBytes(f, "io_board_id", pf.ioBoardId, "power_up_faults.");
        Take(f, "genlock_never_back", pf.genlockNeverBack, "power_up_faults.");
        if (pf.fromPowerUp < 0 || pf.fromPowerUp > 1000000)
            throw ScenarioError("scenario: power_up_faults.from must be 0 (none) to 1000000");
        if (pf.missingSlot < -1 || pf.missingSlot > 7 || pf.ioBoardSlot < -1 || pf.ioBoardSlot > 7)
            throw ScenarioError("scenario: power_up_faults slots must be -1 (none) or 0 to 7");
    }
    if (const json* pp = Section(root, "loop_plugs", "loop_plugs")) {
        // {"1": [{"plug": "cross"}, {"plug": "self"}]}: per slot, the plugs of UART 0 and 1.
        const json& plugs = *pp;
        for (auto it = plugs.begin(); it != plugs.end(); ++it) {
            int slot = Number(json(it.key()), "loop_plugs index");
            if (slot < 0 || slot > 7) throw ScenarioError("scenario: loop plug slot out of range: " + it.key());
            Mark(plugs, it.key());
            const json& list = it.value();
            if (!list.is_array() || list.size() > 2)
                throw ScenarioError("scenario: loop_plugs." + it.key() + " must list at most two UARTs");
            for (size_t u = 0; u < list.size(); ++u) {
                const std::string w = "loop_plugs." + it.key() + "[" + std::to_string(u) + "].";
                CheckObject(list[u], w);
                LoopPlugScenario& p = sc.loopPlugs[slot][u];
                using L = LoopPlugScenario;
                static const Key<L> kKeys[] = {
                    {"plug", &L::plug},      {"flip_every", &L::flipEvery},     {"flip_bit", &L::flipBit},
                    {"lose_at", &L::loseAt}, {"duplicate_at", &L::duplicateAt}, {"framing_at", &L::framingAt},
                };
                TakeKeys(list[u], p, w, kKeys);
                if (p.plug != "" && p.plug != "open" && p.plug != "self" && p.plug != "cross")
                    throw ScenarioError("scenario: " + w + "plug must be open, self or cross");
                if (p.plug == "cross" && u != 0)
                    throw ScenarioError("scenario: " + w + "only first UARTs are crossed");
                if (p.flipBit < 0 || p.flipBit > 7) throw ScenarioError("scenario: " + w + "flip_bit must be 0 to 7");
                for (int n : {p.flipEvery, p.loseAt, p.duplicateAt, p.framingAt})
                    if (n < 0 || n > 1000000) throw ScenarioError("scenario: " + w + "counts must be 0 to 1000000");
            }
        }
        for (int s = 0; s < 8; ++s)
            if (sc.loopPlugs[s][0].plug == "cross" && sc.loopPlugs[s ^ 1][0].plug != "cross")
                throw ScenarioError("scenario: loop_plugs: slot " + std::to_string(s) + " is crossed with slot " +
                                    std::to_string(s ^ 1) + ", which has no cross plug");
    }
    // {"default_cabling": true, "add": [{"from": "0.PGM4", "to": "0.PGM3", "board": true}],
    //  "remove": [{"from": "0.PGM3", "to": "1.PGM3"}],
    //  "faults": [{"channel": "2.MIX1", "crc_per_read": 3, "first_reads": 10}]}
    if (const json* lb = Section(root, "loopback", "loopback")) {
        TakeLoopback(*lb, sc.loopback);
        // A removal that takes nothing would leave the unit healthy where a fault was meant.
        LoopBack::Cabling(sc.loopback);
    }
    if (const json* rb = Section(root, "result_board", "result_board")) {
        Take(*rb, "fitted", sc.resultBoard.fitted, "result_board.");
        Take(*rb, "clear_every_ms", sc.resultBoard.clearEveryMs, "result_board.", 0, kMaxMs);
    }
    RefuseUnknown(root, "");
    return sc;
}

Scenario LoadScenario(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw ScenarioError("scenario " + path + ": cannot open it");
    std::stringstream ss;
    ss << in.rdbuf();
    try {
        return ParseScenario(ss.str());
    } catch (const ScenarioError& e) {
        // Every refusal names the file as well as the key.
        std::string what = e.what();
        const std::string prefix = "scenario: ";
        if (what.rfind(prefix, 0) == 0) what = what.substr(prefix.size());
        throw ScenarioError("scenario " + path + ": " + what);
    }
}

} // namespace k7q::sim

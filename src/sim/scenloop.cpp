// The loop plugs and the loop-back cabling of a scenario: what replaces the interface
// boards on the module UARTs, and which cables and checker faults the loop-back test logic
// has.
#include "sim/loopback.h"
#include "sim/scenread.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace k7q::sim::scen {

namespace {
// A loop-back channel end "slot.NAME" ("1.PGM3", "0.Vlk7", "7.MONR") or "slot.LCH" ("3.17").
void LoopEnd(const json& j, const std::string& what, int& slot, int& lch) {
    // Channel names and their LCH numbers, which do not follow the order of the names: PGM1 is 20
    // but PGM3 is 17. LCH 5 to 7 have no name and can be given by number alone.
    static const std::pair<const char*, int> kNames[] = {
        {"PGM1", 20}, {"PGM2", 18}, {"PGM3", 17}, {"PGM4", 19}, {"MV", 16},  {"MONR", 15},
        {"MIX1", 1},  {"MIX2", 2},  {"MIX3", 3},  {"MIX4", 4},  {"Vlk1", 8}, {"Vlk2", 9},
        {"Vlk3", 10}, {"Vlk4", 11}, {"Vlk5", 12}, {"Vlk6", 13}, {"Vlk7", 14}};
    const std::string bad = "scenario: " + what + " must name a channel as slot.NAME, e.g. \"1.PGM3\"";
    if (!j.is_string()) throw ScenarioError(bad);
    const std::string s = j.get<std::string>();
    const size_t dot = s.find('.');
    // A dot at index 1 means exactly one character for the slot. It also guarantees two
    // characters, so s[0] and substr(2) below stay inside the string; "12.MV" and ".MV" are both
    // refused.
    if (dot != 1 || s[0] < '0' || s[0] > '7') throw ScenarioError(bad);
    slot = s[0] - '0';
    const std::string name = s.substr(2);
    // -1 stands for "no name matched" and lets the numeric form be tried.
    lch = -1;
    for (const auto& [n, l] : kNames)
        if (name == n) lch = l;
    // The cast is needed because isdigit is undefined for negative char values.
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // At most two digits, so stoi cannot overflow or meet an empty string. "3.17" gives slot 3,
    // LCH 17, the same end as "3.PGM3".
    if (lch < 0 && !name.empty() && name.size() <= 2 && std::all_of(name.begin(), name.end(), digit))
        lch = std::stoi(name);
    // Refuses unknown names, still at -1, together with numbers outside the range, such as "0.0"
    // or "0.21".
    if (lch < 1 || lch > 20) throw ScenarioError(bad);
}
} // namespace

// {"1": [{"plug": "cross"}, {"plug": "self"}]}
void TakeLoopPlugs(const json& plugs, std::array<std::array<LoopPlugScenario, 2>, 8>& loopPlugs) {
    // Goes through the slots by their JSON keys, amending the table in place. Slots without a key
    // keep their plugs.
    for (auto it = plugs.begin(); it != plugs.end(); ++it) {
        int slot = Number(json(it.key()), "loop_plugs index");
        // Must come before the slot is used as an array index.
        if (slot < 0 || slot > 7) throw ScenarioError("scenario: loop plug slot out of range: " + it.key());
        Mark(plugs, it.key());
        const json& list = it.value();
        // The list position is the UART number, and each slot has two entries in the table.
        if (!list.is_array() || list.size() > 2)
            throw ScenarioError("scenario: loop_plugs." + it.key() + " must list at most two UARTs");
        for (size_t u = 0; u < list.size(); ++u) {
            const std::string w = "loop_plugs." + it.key() + "[" + std::to_string(u) + "].";
            CheckObject(list[u], w);
            LoopPlugScenario& p = loopPlugs[slot][u];
            using L = LoopPlugScenario;
            static const Key<L> kKeys[] = {
                {"plug", &L::plug},      {"flip_every", &L::flipEvery},     {"flip_bit", &L::flipBit},
                {"lose_at", &L::loseAt}, {"duplicate_at", &L::duplicateAt}, {"framing_at", &L::framingAt},
            };
            TakeKeys(list[u], p, w, kKeys);
            // An empty plug is accepted besides the three named kinds.
            if (p.plug != "" && p.plug != "open" && p.plug != "self" && p.plug != "cross")
                throw ScenarioError("scenario: " + w + "plug must be open, self or cross");
            // The pairing check at the end looks at UART 0 alone, so a cross plug on the second
            // UART would escape it.
            if (p.plug == "cross" && u != 0)
                throw ScenarioError("scenario: " + w + "only first UARTs are crossed");
            if (p.flipBit < 0 || p.flipBit > 7)
                throw ScenarioError("scenario: " + w + "flip_bit must be 0 to 7");
            for (int n : {p.flipEvery, p.loseAt, p.duplicateAt, p.framingAt})
                if (n < 0 || n > 1000000)
                    throw ScenarioError("scenario: " + w + "counts must be 0 to 1000000");
        }
    }
    // Runs after the whole object is read, because a partner slot may come later in it. Flipping
    // the lowest bit pairs 0 with 1, 2 with 3, 4 with 5 and 6 with 7: a cross plug in slot 2 needs
    // one in slot 3. Visiting all eight slots catches a one-sided cross from either side.
    for (int s = 0; s < 8; ++s)
        if (loopPlugs[s][0].plug == "cross" && loopPlugs[s ^ 1][0].plug != "cross")
            throw ScenarioError("scenario: loop_plugs: slot " + std::to_string(s) + " is crossed with slot " +
                                std::to_string(s ^ 1) + ", which has no cross plug");
}

// {"default_cabling": true, "add": [{"from": "0.PGM4", "to": "0.PGM3", "board": true}],
//  "remove": [{"from": "0.PGM3", "to": "1.PGM3"}],
//  "faults": [{"channel": "2.MIX1", "crc_per_read": 3, "first_reads": 10}]}
void TakeLoopback(const json& lb, LoopbackScenario& l) {
    const std::string w = "loopback.";
    Take(lb, "default_cabling", l.defaultCabling, w);
    Take(lb, "all_self", l.allSelf, w);
    // Both lists share one entry format, so one loop parses them, and they part where the cable is
    // stored.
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
            // Checked first because both keys are then read with at(), which throws its own kind
            // of error on an absent key.
            if (!list[i].contains("from") || !list[i].contains("to"))
                throw ScenarioError("scenario: " + at + " needs from and to");
            Mark(list[i], "from");
            Mark(list[i], "to");
            LoopEnd(list[i].at("from"), at + "from", c.txSlot, c.txLch);
            LoopEnd(list[i].at("to"), at + "to", c.rxSlot, c.rxLch);
            // Once Take has run, c.board no longer shows whether the key was given or holds its
            // default. A removal needs that difference.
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
            // Left unset when the entry does not say, so that a removal without "board" is not
            // taken as one that asks for the default value.
            if (boardGiven) r.board = c.board;
            // Keeps the entry's place and JSON text with the removal, starting "loopback.remove[0]
            // " for the first one.
            r.entry = w + key + "[" + std::to_string(i) + "] " + list[i].dump();
            l.remove.push_back(r);
        }
    }
    if (lb.contains("faults")) {
        Mark(lb, "faults");
        const json& list = lb.at("faults");
        // 160 is one fault for each of the 20 channels LoopEnd accepts in 8 slots. Repeated
        // channels are not merged: each entry is appended as its own fault.
        if (!list.is_array() || list.size() > 160)
            throw ScenarioError("scenario: " + w + "faults must be a list of at most 160 faults");
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string at = w + "faults[" + std::to_string(i) + "].";
            CheckObject(list[i], at);
            LoopFaultScenario f;
            if (!list[i].contains("channel")) throw ScenarioError("scenario: " + at + " needs a channel");
            Mark(list[i], "channel");
            LoopEnd(list[i].at("channel"), at + "channel", f.slot, f.lch);
            // Each of these keys is optional, and one entry may combine several of them on its
            // channel.
            Take(list[i], "no_video", f.noVideo, at);
            Take(list[i], "crc_per_read", f.crcPerRead, at, 0, 127);
            Take(list[i], "pvid", f.pvid, at);
            Take(list[i], "first_reads", f.firstReads, at, 0, 100000000);
            l.faults.push_back(f);
        }
    }
    // A removal that takes nothing would leave the unit healthy where a fault was meant.
    LoopBack::Cabling(l);
}

} // namespace k7q::sim::scen

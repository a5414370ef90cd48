#include "sim/scenario.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

namespace k7q::sim {

using nlohmann::json;

namespace {
int Number(const json& j, const std::string& what) {
    if (j.is_number_integer()) return j.get<int>();
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        try {
            size_t used = 0;
            int v = std::stoi(s, &used, 0);
            if (used == s.size()) return v;
        } catch (const std::exception&) {
        }
    }
    throw ScenarioError("scenario: " + what + " is not a number: " + j.dump());
}

template <class T> void Take(const json& obj, const char* key, T& out, const std::string& where) {
    if (!obj.contains(key)) return;
    const json& j = obj.at(key);
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) throw ScenarioError("scenario: " + where + key + " must be true or false");
        out = j.get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) throw ScenarioError("scenario: " + where + key + " must be a text");
        out = j.get<std::string>();
    } else {
        out = Number(j, where + key);
    }
}

void CheckObject(const json& j, const std::string& what) {
    if (!j.is_object()) throw ScenarioError("scenario: " + what + " must be an object");
}

// Byte fields of a module: "01.02-20/09/12" (hexadecimal pairs between any separators) or
// an array of numbers.
template <size_t N>
void TakeBytes(const json& obj, const char* key, std::array<int, N>& out, const std::string& where) {
    if (!obj.contains(key)) return;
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

void TakeModule(const json& j, ModuleScenario& m, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    Take(j, "fitted", m.fitted, w);
    Take(j, "powered", m.powered, w);
    Take(j, "booted", m.booted, w);
    Take(j, "never_ack", m.neverAck, w);
    Take(j, "ack_after_polls", m.ackAfterPolls, w);
    Take(j, "bad_ack", m.badAck, w);
    Take(j, "fpga_name", m.fpgaName, w);
    TakeBytes(j, "firmware_version", m.version, w);
    TakeBytes(j, "io_board_id", m.ioBoardId, w);
    if (m.ackAfterPolls < 0) throw ScenarioError("scenario: " + w + "ack_after_polls must not be negative");
    if (m.badAck < -1 || m.badAck == 0 || m.badAck > 254)
        throw ScenarioError("scenario: " + w + "bad_ack must be an error code 1 to 254 (-1: none)");
    if (m.fpgaName.size() > 64)
        throw ScenarioError("scenario: " + w + "fpga_name is longer than 64 characters");
}
void TakePowerPic(const json& j, PowerPicScenario& p, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    Take(j, "silent", p.silent, w);
    Take(j, "tx_stuck", p.txStuck, w);
    Take(j, "reply_gap_ms", p.replyGapMs, w);
    Take(j, "boot_delay_ms", p.bootDelayMs, w);
    Take(j, "boot_after_cycles", p.bootAfterCycles, w);
    Take(j, "never_boots", p.neverBoots, w);
    Take(j, "boot_loader_version", p.bootLoaderVersion, w);
    Take(j, "app_version", p.appVersion, w);
    Take(j, "error_status", p.errStatus, w);
    if (p.replyGapMs < 0) throw ScenarioError("scenario: " + w + "reply_gap_ms must not be negative");
    if (p.bootDelayMs < 0) throw ScenarioError("scenario: " + w + "boot_delay_ms must not be negative");
    if (p.bootAfterCycles < 0) throw ScenarioError("scenario: " + w + "boot_after_cycles must not be negative");
    if (p.bootLoaderVersion < 0 || p.bootLoaderVersion > 0xFFFF || p.appVersion < 0 || p.appVersion > 0xFFFF)
        throw ScenarioError("scenario: " + w + "versions are two bytes, major << 8 | minor");
    if (p.errStatus < 0 || p.errStatus > 0xFF) throw ScenarioError("scenario: " + w + "error_status is one byte");
}
} // namespace

Scenario ParseScenario(const std::string& jsonText) {
    json root;
    try {
        root = json::parse(jsonText, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::parse_error& e) {
        throw ScenarioError(std::string("scenario: not valid JSON: ") + e.what());
    }
    CheckObject(root, "the scenario");
    Scenario sc;
    Take(root, "name", sc.name, "");
    Take(root, "board_flag", sc.boardFlag, "");
    if (root.contains("genlock")) {
        const json& g = root.at("genlock");
        CheckObject(g, "genlock");
        Take(g, "fitted", sc.genlock.fitted, "genlock.");
        Take(g, "identity", sc.genlock.identity, "genlock.");
        Take(g, "reset_busy_ms", sc.genlock.resetBusyMs, "genlock.");
        Take(g, "input_std", sc.genlock.inputStd, "genlock.");
        Take(g, "locked", sc.genlock.locked, "genlock.");
        Take(g, "counter_stuck", sc.genlock.counterStuck, "genlock.");
        if (sc.genlock.inputStd < -1 || sc.genlock.inputStd > 7)
            throw ScenarioError("scenario: genlock.input_std must be -1 (no signal) or 0 to 7");
        if (g.contains("registers")) {
            const json& regs = g.at("registers");
            CheckObject(regs, "genlock.registers");
            for (auto it = regs.begin(); it != regs.end(); ++it) {
                int index = Number(json(it.key()), "genlock.registers index");
                if (index < 0 || index > 255) throw ScenarioError("scenario: genlock register index out of range");
                sc.genlock.registers[index] = Number(it.value(), "genlock.registers." + it.key()) & 0xFF;
            }
        }
    }
    if (root.contains("modules")) {
        // "all" applies to every slot, then "slots" {"3": {...}} to single slots.
        const json& mods = root.at("modules");
        CheckObject(mods, "modules");
        if (mods.contains("all"))
            for (auto& m : sc.modules) TakeModule(mods.at("all"), m, "modules.all");
        if (mods.contains("slots")) {
            const json& slots = mods.at("slots");
            CheckObject(slots, "modules.slots");
            for (auto it = slots.begin(); it != slots.end(); ++it) {
                int slot = Number(json(it.key()), "modules.slots index");
                if (slot < 0 || slot > 7)
                    throw ScenarioError("scenario: module slot out of range: " + it.key());
                TakeModule(it.value(), sc.modules[slot], "modules.slots." + it.key());
            }
        }
    }
    if (root.contains("power_pics")) {
        // Same layout as "modules": "all", then "slots".
        const json& pics = root.at("power_pics");
        CheckObject(pics, "power_pics");
        if (pics.contains("all"))
            for (auto& p : sc.powerPics) TakePowerPic(pics.at("all"), p, "power_pics.all");
        if (pics.contains("slots")) {
            const json& slots = pics.at("slots");
            CheckObject(slots, "power_pics.slots");
            for (auto it = slots.begin(); it != slots.end(); ++it) {
                int slot = Number(json(it.key()), "power_pics.slots index");
                if (slot < 0 || slot > 7) throw ScenarioError("scenario: power PIC slot out of range: " + it.key());
                TakePowerPic(it.value(), sc.powerPics[slot], "power_pics.slots." + it.key());
            }
        }
    }
    return sc;
}

Scenario LoadScenario(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw ScenarioError("scenario: cannot open " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseScenario(ss.str());
}

} // namespace k7q::sim

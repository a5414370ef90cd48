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
// A week: far beyond any session.
constexpr int kMaxAckStopMs = 7 * 24 * 3600 * 1000;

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
    Take(j, "ack_stops_after_ms", m.ackStopsAfterMs, w);
    Take(j, "fpga_name", m.fpgaName, w);
    TakeBytes(j, "firmware_version", m.version, w);
    TakeBytes(j, "io_board_id", m.ioBoardId, w);
    if (j.contains("xcvr")) {
        // {"busy_stuck": true, "count_never_done": true}
        const json& x = j.at("xcvr");
        CheckObject(x, w + "xcvr");
        Take(x, "busy_stuck", m.xcvr.busyStuck, w + "xcvr.");
        Take(x, "count_never_done", m.xcvr.countNeverDone, w + "xcvr.");
    }
    if (m.ackAfterPolls < 0) throw ScenarioError("scenario: " + w + "ack_after_polls must not be negative");
    if (m.ackStopsAfterMs < -1 || m.ackStopsAfterMs > kMaxAckStopMs)
        throw ScenarioError("scenario: " + w + "ack_stops_after_ms must be -1 (never) or 0 to " +
                            std::to_string(kMaxAckStopMs));
    if (m.badAck < -1 || m.badAck == 0 || m.badAck > 254)
        throw ScenarioError("scenario: " + w + "bad_ack must be an error code 1 to 254 (-1: none)");
    if (m.fpgaName.size() > 64)
        throw ScenarioError("scenario: " + w + "fpga_name is longer than 64 characters");
}
void TakePowerPic(const json& j, PowerPicScenario& p, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    Take(j, "start_on", p.startOn, w);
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
void TakeIfBoard(const json& j, IfBoardScenario& b, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    Take(j, "fitted", b.fitted, w);
    Take(j, "family", b.family, w);
    Take(j, "type", b.type, w);
    Take(j, "revision", b.revision, w);
    Take(j, "variant", b.variant, w);
    Take(j, "boot_loader_version", b.bootLoaderVersion, w);
    Take(j, "firmware_version", b.firmwareVersion, w);
    Take(j, "state", b.state, w);
    Take(j, "silent", b.silent, w);
    Take(j, "bad_checksum", b.badChecksum, w);
    Take(j, "refuse", b.refuse, w);
    Take(j, "truncate", b.truncate, w);
    Take(j, "stray_bytes", b.strayBytes, w);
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
    if (root.contains("boards")) {
        const json& boards = root.at("boards");
        if (!boards.is_array() || boards.size() > 2)
            throw ScenarioError("scenario: boards must be a list of at most two boards");
        for (size_t b = 0; b < boards.size(); ++b) {
            const std::string where = "boards[" + std::to_string(b) + "].";
            CheckObject(boards[b], where);
            BoardScenario& bs = sc.boards[b];
            Take(boards[b], "fitted", bs.fitted, where);
            Take(boards[b], "id", bs.id, where);
            Take(boards[b], "ide", bs.ide, where);
            Take(boards[b], "rbf", bs.rbf, where);
            Take(boards[b], "pcb", bs.pcb, where);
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
    if (root.contains("ifboards")) {
        // Same layout as "modules": "all", then "slots".
        const json& brds = root.at("ifboards");
        CheckObject(brds, "ifboards");
        if (brds.contains("all"))
            for (auto& b : sc.ifBoards) TakeIfBoard(brds.at("all"), b, "ifboards.all");
        if (brds.contains("slots")) {
            const json& slots = brds.at("slots");
            CheckObject(slots, "ifboards.slots");
            for (auto it = slots.begin(); it != slots.end(); ++it) {
                int slot = Number(json(it.key()), "ifboards.slots index");
                if (slot < 0 || slot > 7) throw ScenarioError("scenario: interface-board slot out of range: " + it.key());
                TakeIfBoard(it.value(), sc.ifBoards[slot], "ifboards.slots." + it.key());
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

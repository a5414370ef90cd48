#include "sim/scenario.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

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

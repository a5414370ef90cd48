// What the simulated unit has fitted and which faults it shows.
//
// Read from a JSON file; every key is optional and falls back to the fully fitted,
// healthy unit. Numbers may be JSON integers or texts such as "0xD5".
#pragma once

#include <map>
#include <stdexcept>
#include <string>

namespace k7q::sim {

struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct GenlockScenario {
    bool fitted = true;
    int identity = 0xD5;
    // After power-up and after every unit reset the identity reads 0xFF for this long.
    int resetBusyMs = 0;
    // Indexed registers at power-up (index -> value). Index 8/9 hold the output-standard
    // word with its valid flag: the default unit runs standard word 22, initialised.
    std::map<int, int> registers{{8, 22}, {9, 0x80}, {16, 0x00}, {17, 0x08}};
    // The reference input: its 3-bit standard code (0-7), or -1 for no signal.
    int inputStd = 6;
    bool locked = true;
    // A vertical counter that never moves.
    bool counterStuck = false;
};

struct Scenario {
    std::string name = "default";
    // Port 0x2A5: the low four bits read 0xA on a healthy unit.
    int boardFlag = 0x0A;
    GenlockScenario genlock;
};

Scenario ParseScenario(const std::string& jsonText);
Scenario LoadScenario(const std::string& path);

} // namespace k7q::sim

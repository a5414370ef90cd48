// What the simulated unit has fitted and which faults it shows.
//
// Read from a JSON file; every key is optional and falls back to the fully fitted,
// healthy unit. Numbers may be JSON integers or texts such as "0xD5".
#pragma once

#include <array>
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

// One module slot: what is fitted and how the module's mailbox firmware behaves.
struct ModuleScenario {
    bool fitted = true;
    bool powered = true;
    bool booted = true;
    // Mailbox faults: the module never acknowledges; it acknowledges only after this many
    // reads of its acknowledge byte; it answers every command with this error code (-1: none).
    bool neverAck = false;
    int ackAfterPolls = 0;
    int badAck = -1;
    // The running FPGA configuration (at most 64 characters).
    std::string fpgaName = "QZ27T_Sys.rbf";
    // Firmware version and date, "01.02-20/09/12" as bytes.
    std::array<int, 5> version{0x01, 0x02, 0x20, 0x09, 0x12};
    std::array<int, 8> ioBoardId{0x5A, 0x51, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00};
};

// One module's power micro-controller: its versions and how the module comes up.
struct PowerPicScenario {
    // Takes nothing off its line and never answers; the module stays off.
    bool silent = false;
    // The base-board transmitter in front of it never stops showing busy.
    bool txStuck = false;
    // Replies go out in bursts of 8 bytes with this pause between them (0: no pause).
    int replyGapMs = 0;
    // From run mode "All ON" until the module has booted.
    int bootDelayMs = 2000;
    // The module boots only from a power-on after this many switch-offs of its supply.
    int bootAfterCycles = 0;
    bool neverBoots = false;
    // Major << 8 | minor.
    int bootLoaderVersion = 0x0103;
    int appVersion = 0x0207;
    // The answer to the error-status request (bit 7: power-on flag).
    int errStatus = 0x80;
};

struct Scenario {
    std::string name = "default";
    // Port 0x2A5: the low four bits read 0xA on a healthy unit.
    int boardFlag = 0x0A;
    GenlockScenario genlock;
    // Slots 0-7; the default unit has eight healthy modules, powered and booted.
    std::array<ModuleScenario, 8> modules;
    // Slots 0-7.
    std::array<PowerPicScenario, 8> powerPics;
};

Scenario ParseScenario(const std::string& jsonText);
Scenario LoadScenario(const std::string& path);

} // namespace k7q::sim

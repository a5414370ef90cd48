// What the simulated unit has fitted and which faults it shows.
//
// Read from a JSON file; every key is optional and falls back to the fully fitted,
// healthy unit. Numbers may be JSON integers or texts in decimal or 0x-hexadecimal
// ("0xD5"). The file is read strictly, so that a fault scenario never silently becomes a
// healthy unit: an unknown key, a number outside its field's range, a negative or absurd
// time and absurd nesting are refused with the file, the key and the reason.
#pragma once

#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

// A module's transceivers: a reconfiguration busy flag that, once up, never drops; an eye
// monitor whose count-done flag never sets.
struct XcvrScenario {
    bool busyStuck = false;
    bool countNeverDone = false;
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
    XcvrScenario xcvr;
    // Devices that answer on the module's I2C buses: (bus 0-2, 8-bit address).
    std::vector<std::pair<int, int>> i2cDevices{{1, 0xA0}};
    // Faults of the test paths. The first FPGA-face read of this DPR offset (0-8191) comes
    // back with bit 0 flipped (-1: none); these bits of the OSD port pair's data reads are
    // stuck at 1; the link to the controller board shows this many single errors per
    // 100 ms at both ends with no generator running; the video field counter misses one
    // field after this many (-1: never); the module stops acknowledging after this many
    // commands (-1: never).
    int dprBadRead = -1;
    int ioLinkStuckBits = 0;
    int y5Noise = 0;
    int fieldSkipAfter = -1;
    int stopAckAfter = -1;
    // The genlock DAC setting at which the split-12G FIFO level holds still.
    int fifoEquilibrium = 2048;
};

// One module's power micro-controller: its versions and how the module comes up.
struct PowerPicScenario {
    // The module is found running ("All ON", booted) at power-up; else it is off until a
    // run mode switches it on.
    bool startOn = true;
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

// A base board's identity registers (indexes 0-3), as detection reads them.
struct BoardScenario {
    bool fitted = true;
    int id = 0xD0;   // identity: high nibble 0xD for a supported board
    int ide = 0xC0;  // presence bits: bit 6 positions 0-1, bit 7 positions 2-3
    int rbf = 14;    // FPGA image version
    int pcb = 2;     // board version
};

// The interface board on one module slot, with its PIC.
struct IfBoardScenario {
    bool fitted = true;
    std::string family = "ZQVA"; // "ZQVA" or "TQVA"
    int type = 5;
    int revision = 1;
    int variant = 0x20;
    int bootLoaderVersion = 0x03;
    int firmwareVersion = 0x0105; // major << 8 | minor
    // Where the PIC is found at power-up: "app", "debug115", "debug320" or "boot".
    std::string state = "app";
    // Faults: takes nothing off its line and never answers; every framed reply carries a
    // wrong checksum; every framed command is refused with this code (-1: none); every
    // reply loses its last byte; this many stray bytes follow every reply.
    bool silent = false;
    bool badChecksum = false;
    int refuse = -1;
    bool truncate = false;
    int strayBytes = 0;
};

struct Scenario {
    std::string name = "default";
    // Boards 1 and 2. A board that is not fitted reads 0xFF and carries no modules.
    std::array<BoardScenario, 2> boards;
    // Port 0x2A5: the low four bits read 0xA on a healthy unit.
    int boardFlag = 0x0A;
    GenlockScenario genlock;
    // Slots 0-7; the default unit has eight healthy modules, powered and booted.
    std::array<ModuleScenario, 8> modules;
    // Slots 0-7.
    std::array<PowerPicScenario, 8> powerPics;
    // Slots 0-7; the default unit carries ZQVA boards on base board 1, TQVA boards on 2.
    std::array<IfBoardScenario, 8> ifBoards = DefaultIfBoards();

    static std::array<IfBoardScenario, 8> DefaultIfBoards() {
        std::array<IfBoardScenario, 8> b{};
        for (int s = 4; s < 8; ++s) {
            b[s].family = "TQVA";
            b[s].type = 2;
            b[s].variant = 0x00;
            b[s].firmwareVersion = 0x0102;
        }
        return b;
    }
};

Scenario ParseScenario(const std::string& jsonText);
Scenario LoadScenario(const std::string& path);

} // namespace k7q::sim

// The simulated unit a benchmark drives: the virtual clock, ports that count their
// accesses, scripted keys, every slot active with slot 0 selected and host access on.
// A scratch working directory for benchmarks that write files.
#pragma once

#include "counting_ports.h"
#include "hwaccess/dpr.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "sim/modfpga.h"
#include "sim/scenario.h"
#include "sim/unit.h"
#include "state/globals.h"

#include <filesystem>
#include <string>

namespace k7q {

struct BenchUnit {
    VirtualClock clock;
    sim::Unit unit;
    CountingPorts ports{unit};
    ScriptedKeyboard keys;
    explicit BenchUnit(const sim::Scenario& sc = sim::Scenario{}) : unit(sc) {
        IniGlobalVar();
        SetClock(&clock);
        SetPorts(&ports);
        SetKeyboard(&keys);
    }
    // Detection's result: every slot active, slot 0 selected, host access on.
    void SelectAll() {
        gModAct = 0xFF;
        int slot = 0;
        VSelMod(slot);
        VSetDprAccType(1);
    }
    // Mailbox commands all modules acted on so far.
    int Commands() {
        int n = 0;
        for (int m = 0; m < 8; ++m) n += unit.module(m).commands;
        return n;
    }
    ~BenchUnit() {
        SetPorts(nullptr);
        SetKeyboard(nullptr);
        SetClock(nullptr);
    }
};

// A fresh directory under the system's temporary one, current while the benchmark runs.
struct BenchDir {
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::path dir;
    explicit BenchDir(const std::string& name) : dir(std::filesystem::temp_directory_path() / name) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~BenchDir() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
};

} // namespace k7q

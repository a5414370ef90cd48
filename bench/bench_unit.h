// The simulated unit a benchmark drives: the virtual clock, ports that count their
// accesses, scripted keys, every slot active with slot 0 selected and host access on.
// A scratch working directory for benchmarks that write files. K7Q_BENCHMARK registers a
// benchmark so that an end of the program inside it fails it.
#pragma once

#include "counting_ports.h"
#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "platform/time.h"
#include "sim/ifuart.h"
#include "sim/modfpga.h"
#include "sim/scenario.h"
#include "sim/unit.h"
#include "state/globals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace k7q {

// Runs a benchmark and makes an end of the program inside it (EndProgram: Home at a
// message, a fatal detection, F10 at a prompt) its error. The benchmark program's main has
// every end thrown as ProgramEnded; let through, it would stop the whole run.
inline void RunUntilProgramEnds(benchmark::State& state, void (*bench)(benchmark::State&)) {
    try {
        bench(state);
    } catch (const ProgramEnded& e) {
        state.SkipWithError(
            ("the program ended (code " + std::to_string(e.code) + ") inside the benchmark").c_str());
        // What the benchmark set up and never took down again points into its frames.
        SetPorts(nullptr);
        SetKeyboard(nullptr);
        SetClock(nullptr);
    }
}

// BENCHMARK(fn) for the benchmarks of this program: settings chain on as there, e.g.
// K7Q_BENCHMARK(BM_X)->Iterations(3). The other benchmarks still run after one that ended.
#define K7Q_BENCHMARK(fn)                                                                                    \
    [[maybe_unused]] static ::benchmark::internal::Benchmark* const k7q_benchmark_##fn =                     \
        ::benchmark::RegisterBenchmark(                                                                      \
            #fn, [](::benchmark::State& state) { ::k7q::RunUntilProgramEnds(state, fn); })

// A benchmark's iteration count: n for its figures, one in the test run (K7Q_BENCH_ONCE), which
// only sees that each still runs to its end.
inline int BenchIterations(int n) {
    return std::getenv("K7Q_BENCH_ONCE") ? 1 : n;
}

// Detection's result: every slot active, one selected, host access on.
inline void SelectAll(int slot = 0) {
    gModAct = 0xFF;
    VSelMod(slot);
    VSetDprAccType(1);
}

// The receive-rate table and register map loaded, reconfiguration on, as start-up leaves
// them for the transceiver set-up.
inline void LoadGxTables() {
    QZ27x_LdRxRateTbl();
    int sx = 0;
    QZ27x_IniRegMap(sx);
    gEnGxRcfg = 1;
}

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
    // Mailbox commands all modules acted on so far.
    int Commands() {
        int n = 0;
        for (int m = 0; m < 8; ++m) n += unit.module(m).commands;
        return n;
    }
    // Bytes the host has sent on the PIC links of all eight slots so far.
    uint64_t PicBytesSent() {
        uint64_t n = 0;
        for (int m = 0; m < 8; ++m) n += static_cast<uint64_t>(unit.ifBoards().slot(m).uart[0].sent);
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

// What an action costs on one slot's interface-board link: the bytes on the PIC link both
// ways, the port accesses, the time on the unit's clock and the wall time of the simulation.
struct LinkCost {
    double bytes = 0, ports = 0, us = 0, wallUs = 0;
    LinkCost& operator+=(const LinkCost& c) {
        bytes += c.bytes, ports += c.ports, us += c.us, wallUs += c.wallUs;
        return *this;
    }
    // The share of one of the turns that make the difference to a base run.
    LinkCost PerTurn(const LinkCost& base, int turns) const {
        return {(bytes - base.bytes) / turns, (ports - base.ports) / turns, (us - base.us) / turns,
                (wallUs - base.wallUs) / turns};
    }
};

// Counts the bytes on one slot's PIC link: the host's through the UART model, the PIC's
// through its send hook.
class PicLinkMeter {
public:
    PicLinkMeter(BenchUnit& b, int slot) : b_(b), link_(b.unit.ifBoards().slot(slot)) {
        auto inner = link_.pic->send;
        link_.pic->send = [this, inner](uint8_t byte, uint64_t at) {
            ++picSent_;
            inner(byte, at);
        };
    }
    template <class F> LinkCost Measure(F f) {
        const uint64_t p0 = b_.ports.count, t0 = b_.unit.NowUs(), b0 = Bytes();
        const auto w0 = std::chrono::steady_clock::now();
        f();
        const double wall =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - w0).count();
        return {static_cast<double>(Bytes() - b0), static_cast<double>(b_.ports.count - p0),
                static_cast<double>(b_.unit.NowUs() - t0), wall};
    }

private:
    uint64_t Bytes() const { return picSent_ + link_.uart[0].sent; }
    BenchUnit& b_;
    sim::IfUarts& link_;
    uint64_t picSent_ = 0;
};

// The averages per iteration: pic_bytes, port_accesses, unit_ms and, when asked, wall_ms.
inline void ReportLinkCost(benchmark::State& state, const LinkCost& total, bool wall) {
    auto avg = [&](double v) { return benchmark::Counter(v, benchmark::Counter::kAvgIterations); };
    state.counters["pic_bytes"] = avg(total.bytes);
    state.counters["port_accesses"] = avg(total.ports);
    state.counters["unit_ms"] = avg(total.us / 1e3);
    if (wall) state.counters["wall_ms"] = avg(total.wallUs / 1e3);
}

// The cost of one screen turn: a visit with the turns against one without them, whose
// difference is theirs. S is a screen's bench, whose Visit(turns) measures one visit.
template <class S> void ReportTurnCost(benchmark::State& state, int turns, bool wall) {
    S s;
    LinkCost total;
    for (auto _ : state) {
        const LinkCost open = s.Visit(0);
        total += s.Visit(turns).PerTurn(open, turns);
    }
    ReportLinkCost(state, total, wall);
}

} // namespace k7q

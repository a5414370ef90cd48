// The temperature-history file over eight modules: two passes of 2048 index write/read
// pairs per module through the simulated unit, in mailbox commands, port accesses, time on
// the unit's clock, and the host time the program and the simulation take.
#include "counting_ports.h"
#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "production/temphist.h"
#include "sim/modfpga.h"
#include "sim/unit.h"
#include "state/globals.h"

#include "bench_unit.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace temphist_bench {

using namespace k7q;

struct Bench : BenchUnit {
    BenchDir dir{"k7q_temphist_bench"};
    Bench() {
        int sx = 0;
        QZ27x_IniRegMap(sx);
        SelectAll();
    }
};

void BM_SaveTempHist8(benchmark::State& state) {
    Bench b;
    uint64_t cmds = 0, ports = 0, us = 0;
    for (auto _ : state) {
        b.keys.Clear();
        b.keys.Type(KeyEsc); // leaves the file viewer
        const int c0 = b.Commands();
        const uint64_t p0 = b.ports.count;
        const uint64_t t0 = b.unit.NowUs();
        SaveTempHist();
        cmds += static_cast<uint64_t>(b.Commands() - c0);
        ports += b.ports.count - p0;
        us += b.unit.NowUs() - t0;
    }
    state.counters["mbx_cmds"] = benchmark::Counter(static_cast<double>(cmds), benchmark::Counter::kAvgIterations);
    state.counters["ports"] = benchmark::Counter(static_cast<double>(ports), benchmark::Counter::kAvgIterations);
    state.counters["unit_s"] = benchmark::Counter(static_cast<double>(us) / 1e6, benchmark::Counter::kAvgIterations);
}
K7Q_BENCHMARK(BM_SaveTempHist8)->Unit(benchmark::kMillisecond)->Iterations(::k7q::BenchIterations(3));

} // namespace temphist_bench

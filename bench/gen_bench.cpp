// What the reset menu's stress loops repeat every turn: the transceiver set-up of the
// eight modules for an output standard, and the whole generator set-up (register 11,
// transceivers, generator timing). Counted: mailbox commands, port accesses and the time
// the unit's own clock says one run takes on real hardware.
#include "baseboard/inig.h"
#include "baseboard/inigx.h"
#include "bench_unit.h"
#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "platform/ports.h"
#include "platform/time.h"
#include "sim/modfpga.h"
#include "sim/unit.h"
#include "state/globals.h"

#include <benchmark/benchmark.h>
#include <functional>

namespace gen_bench {

using namespace k7q;

void Run(benchmark::State& state, const std::function<void()>& once) {
    BenchUnit b; // the program's sleeps pass on the unit clock, not in real time
    LoadGxTables();
    SelectAll();
    const int cmds0 = b.Commands();
    const uint64_t us0 = b.unit.NowUs();
    for (auto _ : state) once();
    state.counters["mbx_cmds"] = benchmark::Counter(b.Commands() - cmds0, benchmark::Counter::kAvgIterations);
    state.counters["port_acc"] =
        benchmark::Counter(static_cast<double>(b.ports.count), benchmark::Counter::kAvgIterations);
    state.counters["unit_s"] = benchmark::Counter(static_cast<double>(b.unit.NowUs() - us0) / 1e6,
                                                  benchmark::Counter::kAvgIterations);
}

void BM_IniGxEightModules(benchmark::State& state) {
    Run(state, [] { IniGx(6, 0xFF); });
}

void BM_IniGAll(benchmark::State& state) {
    Run(state, [] { T9b_IniGAll(0, 6, -1, 0, 0); });
}

K7Q_BENCHMARK(BM_IniGxEightModules)->Unit(benchmark::kMillisecond);
K7Q_BENCHMARK(BM_IniGAll)->Unit(benchmark::kMillisecond);

} // namespace gen_bench

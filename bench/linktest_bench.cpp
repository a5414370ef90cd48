// One pass of the link test loop over the eight modules of the default unit: the IO-link
// test and the DPR cross test, with the mailbox commands, port accesses and unit time a
// pass costs.
#include "baseboard/dprtest.h"
#include "bench_unit.h"
#include "hwaccess/dpr.h"
#include "platform/ports.h"
#include "sim/modfpga.h"
#include "sim/unit.h"
#include "state/globals.h"

#include <benchmark/benchmark.h>

namespace linktest_bench {

using namespace k7q;

void BM_LinkTestPass(benchmark::State& state) {
    sim::Unit unit;
    IniGlobalVar();
    SetPorts(&unit);
    SelectAll();
    uint64_t us = 0;
    int commands = 0;
    for (auto _ : state) {
        const uint64_t t0 = unit.NowUs();
        int before = 0;
        for (int m = 0; m < 8; ++m) before += unit.module(m).commands;
        int io = 0, cross = 0;
        T9b_IoLinkTest(io);
        T9b_DprCrossTest(cross);
        benchmark::DoNotOptimize(io + cross);
        us += unit.NowUs() - t0;
        for (int m = 0; m < 8; ++m) commands += unit.module(m).commands;
        commands -= before;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["mailbox cmds/pass"] = commands / n;
    // The unit clock runs one microsecond per port access here (no sleeps in a pass).
    state.counters["port accesses/pass"] = static_cast<double>(us) / n;
    state.counters["unit s/pass"] = static_cast<double>(us) / n / 1e6;
    SetPorts(nullptr);
}
K7Q_BENCHMARK(BM_LinkTestPass)->Unit(benchmark::kMillisecond);

} // namespace linktest_bench

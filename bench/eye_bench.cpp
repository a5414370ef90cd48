// What a technician waits for on the PMA screen: one full eye scan and one quick eye of a
// channel through the simulated unit, with the mailbox commands each costs and the time
// the unit's own clock says they take on real hardware (1 us per port access).
#include "bench_unit.h"
#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "module/eyescan.h"
#include "module/reconfig.h"
#include "platform/ports.h"
#include "sim/modfpga.h"
#include "sim/unit.h"
#include "state/globals.h"

#include <benchmark/benchmark.h>

namespace eye_bench {

using namespace k7q;

template <class Scan> void OnSimUnit(benchmark::State& state, Scan scan) {
    sim::Unit unit;
    IniGlobalVar();
    SetPorts(&unit);
    QZ27x_LdOdiTbl();
    int sx = 0;
    QZ27x_IniRegMap(sx);
    SelectAll();
    EyeMap eye;
    const int cmds0 = unit.module(0).commands;
    const uint64_t us0 = unit.NowUs();
    for (auto _ : state) {
        scan(eye);
        benchmark::DoNotOptimize(eye);
    }
    state.counters["mbx_cmds"] =
        benchmark::Counter(unit.module(0).commands - cmds0, benchmark::Counter::kAvgIterations);
    state.counters["unit_s"] =
        benchmark::Counter(static_cast<double>(unit.NowUs() - us0) / 1e6, benchmark::Counter::kAvgIterations);
    SetPorts(nullptr);
}

void BM_FullEyeScan(benchmark::State& s) {
    OnSimUnit(s, [](EyeMap& eye) {
        int sx = 0;
        QZ27x_EyeScan(sx, 20, 0, 32768, eye);
    });
}

void BM_QuickEye(benchmark::State& s) {
    OnSimUnit(s, [](EyeMap& eye) {
        int sx = 0, b = 0, t = 0, m = 0, l = 0, r = 0;
        QZ27x_QEye(sx, 20, 0, b, t, m, l, r, eye);
    });
}

K7Q_BENCHMARK(BM_FullEyeScan)->Unit(benchmark::kMillisecond);
K7Q_BENCHMARK(BM_QuickEye)->Unit(benchmark::kMillisecond);

} // namespace eye_bench

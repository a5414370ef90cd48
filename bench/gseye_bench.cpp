// What a technician waits for on a GS chip's eye key: one eye-monitor capture (4032 data
// bytes in four blocks at 320000 baud) through the simulated ZQVA link in debug mode, with
// the bytes the PIC sent, the port accesses and the time on the unit's clock.
#include "hwaccess/dpr.h"
#include "hwaccess/ifdebug.h"
#include "ifboard/gseye.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "sim/ifuart.h"
#include "sim/scenario.h"
#include "sim/unit.h"
#include "state/globals.h"

#include "counting_ports.h"

#include "bench_unit.h"

#include <benchmark/benchmark.h>

namespace gseye_bench {

using namespace k7q;

struct Bench : BenchUnit {
    Bench() : BenchUnit(sim::ParseScenario(R"({})")) {
        SelectAll();
        int sx = 0;
        Zqva_EnterDebug(sx);
    }
};

void BM_GsEyeCapture(benchmark::State& state) {
    Bench b;
    sim::IfPic& pic = *b.unit.ifBoards().slot(0).pic;
    const double picBytes = static_cast<double>(pic.gs->Eye(1).size());
    int sx = 0;
    uint64_t ports = 0, us = 0;
    ChipEye m;
    for (auto _ : state) {
        const uint64_t p0 = b.ports.count, t0 = b.unit.NowUs();
        Zqva_GS_Eye(sx, 1, m);
        ports += b.ports.count - p0;
        us += b.unit.NowUs() - t0;
        if (GsEomBytes() != 4032) state.SkipWithError("the eye did not come whole");
    }
    auto avg = [&](double v) { return benchmark::Counter(v, benchmark::Counter::kAvgIterations); };
    state.counters["pic_bytes"] = picBytes;
    state.counters["port_accesses"] = avg(static_cast<double>(ports));
    state.counters["unit_ms"] = avg(static_cast<double>(us) / 1e3);
}
K7Q_BENCHMARK(BM_GsEyeCapture)->Unit(benchmark::kMillisecond)->Iterations(::k7q::BenchIterations(3));

} // namespace gseye_bench

// What a user waits for on the module EEPROM: the destructive test of bytes 512-8191 and
// one redraw of the dump screen, in mailbox commands and in time on the unit's clock (the
// bus time of the port accesses and the EEPROM's write cycles), and the host time the
// simulation takes.
#include "hwaccess/dpr.h"
#include "module/i2ceepr.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "sim/modfpga.h"
#include "sim/unit.h"
#include "state/globals.h"

#include "bench_unit.h"

#include <benchmark/benchmark.h>

namespace eepr_bench {

using namespace k7q;

struct Bench : BenchUnit {
    Bench() { SelectAll(); }
};

void Report(benchmark::State& state, uint64_t cmds, uint64_t unitUs) {
    state.counters["cmds"] =
        benchmark::Counter(static_cast<double>(cmds), benchmark::Counter::kAvgIterations);
    state.counters["unit_ms"] =
        benchmark::Counter(static_cast<double>(unitUs) / 1000.0, benchmark::Counter::kAvgIterations);
}

void BM_EeprCheckFromBlock8(benchmark::State& state) {
    Bench b;
    int sx = 0, errors = 0;
    uint64_t cmds = 0, us = 0;
    for (auto _ : state) {
        const int c0 = b.unit.module(0).commands;
        const uint64_t t0 = b.unit.NowUs();
        I2cEprChk(sx, kEprBus, kEprAdd, 8, kEprSize, errors);
        cmds += static_cast<uint64_t>(b.unit.module(0).commands - c0);
        us += b.unit.NowUs() - t0;
        if (errors != 0) state.SkipWithError("the check found errors");
    }
    Report(state, cmds, us);
}
K7Q_BENCHMARK(BM_EeprCheckFromBlock8)->Unit(benchmark::kMillisecond);

// One turn of the dump screen: a cursor key and the 16 reads of the redraw.
void BM_EeprDumpRedraw(benchmark::State& state) {
    Bench b;
    int sx = 0, bus = kEprBus, addr = kEprAdd, size = kEprSize;
    const int turns = 64;
    uint64_t cmds = 0, us = 0;
    for (auto _ : state) {
        b.keys.Clear();
        for (int i = 0; i < turns; ++i) b.keys.Type(KeyRight);
        b.keys.Type("q");
        const int c0 = b.unit.module(0).commands;
        const uint64_t t0 = b.unit.NowUs();
        QZ27x_I2cEprDump(sx, bus, addr, size, "Bench");
        cmds += static_cast<uint64_t>(b.unit.module(0).commands - c0);
        us += b.unit.NowUs() - t0;
    }
    state.SetItemsProcessed(state.iterations() * (turns + 1));
    state.counters["cmds"] =
        benchmark::Counter(static_cast<double>(cmds) / (turns + 1), benchmark::Counter::kAvgIterations);
    state.counters["unit_ms"] = benchmark::Counter(static_cast<double>(us) / 1000.0 / (turns + 1),
                                                   benchmark::Counter::kAvgIterations);
}
K7Q_BENCHMARK(BM_EeprDumpRedraw)->Unit(benchmark::kMillisecond);

} // namespace eepr_bench

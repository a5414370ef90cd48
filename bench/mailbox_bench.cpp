// What a user waits for in the mailbox layer: commands per second through the simulated
// unit, port accesses per command, and the program's own cost per port access (against
// ports that answer at once, so only the program's work is timed).
#include "bench_unit.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/ports.h"
#include "sim/unit.h"
#include "state/globals.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace mailbox_bench {

using namespace k7q;

void Detected(Ports& ports) {
    IniGlobalVar();
    SetPorts(&ports);
    SelectAll(1);
}

void Report(benchmark::State& state, uint64_t ports) {
    state.SetItemsProcessed(state.iterations());
    state.counters["ports/cmd"] =
        benchmark::Counter(static_cast<double>(ports), benchmark::Counter::kAvgIterations);
    state.counters["s/port"] = benchmark::Counter(static_cast<double>(ports),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Cmd> void OnSimUnit(benchmark::State& state, Cmd cmd) {
    sim::Unit unit;
    Detected(unit);
    cmd();                               // warm the page cache
    const uint64_t start = unit.NowUs(); // one microsecond per port access, no sleeps here
    for (auto _ : state) cmd();
    Report(state, unit.NowUs() - start);
    SetPorts(nullptr);
}

template <class Cmd> void ProgramOnly(benchmark::State& state, Cmd cmd) {
    AnsweringPorts ports;
    Detected(ports);
    cmd();
    const uint64_t start = ports.count;
    for (auto _ : state) cmd();
    Report(state, ports.count - start);
    SetPorts(nullptr);
}

uint32_t gValue = 0;
std::vector<int> gBlock(256, 0x5A);

void Rd32() {
    VRd32(0x1068, gValue);
    benchmark::DoNotOptimize(gValue);
}
void Wr32() {
    VWr32(0x1068, 0x12345678);
}
void WrBus256() {
    VWrBus(0x2000, 2, 256, 4, gBlock);
}

void BM_SimVRd32(benchmark::State& s) {
    OnSimUnit(s, Rd32);
}
void BM_SimVWr32(benchmark::State& s) {
    OnSimUnit(s, Wr32);
}
void BM_SimVWrBus256(benchmark::State& s) {
    OnSimUnit(s, WrBus256);
}
void BM_ProgramVRd32(benchmark::State& s) {
    ProgramOnly(s, Rd32);
}
void BM_ProgramVWr32(benchmark::State& s) {
    ProgramOnly(s, Wr32);
}

K7Q_BENCHMARK(BM_SimVRd32);
K7Q_BENCHMARK(BM_SimVWr32);
K7Q_BENCHMARK(BM_SimVWrBus256);
K7Q_BENCHMARK(BM_ProgramVRd32);
K7Q_BENCHMARK(BM_ProgramVWr32);

} // namespace mailbox_bench

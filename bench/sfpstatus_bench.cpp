// What a technician waits for on the SFP status screen: one cycle of 16 passes over eight
// modules (the cores' counters and window words every pass, the interface boards' SFP
// figures once, the temperatures once), in mailbox commands, bytes sent to the PICs and
// time on the unit's clock, and the host time the simulation takes.
#include "hwaccess/modreg.h"
#include "ifboard/sfpstatus.h"
#include "platform/keyboard.h"
#include "sim/ifuart.h"
#include "state/globals.h"

#include "bench_unit.h"

#include <benchmark/benchmark.h>

namespace sfpstatus_bench {

using namespace k7q;

constexpr int kPasses = 16;

// The screen reads the keyboard once a pass: Esc comes with the last pass of a cycle.
class PassKeys : public Keyboard {
public:
    std::string Inkey() override { return ++reads % kPasses == 0 ? KeyEsc : ""; }
    bool KeyWaiting() override { return false; }
    std::string PeekKey() override { return ""; }
    int reads = 0;
};

void BM_SfpStatusCycle(benchmark::State& state) {
    BenchUnit b;
    SelectAll();
    int sx = 0;
    QZ27x_IniRegMap(sx);
    PassKeys keys;
    SetKeyboard(&keys);
    uint64_t commands = 0, bytes = 0, us = 0;
    for (auto _ : state) {
        const int c0 = b.Commands();
        const uint64_t p0 = b.PicBytesSent(), t0 = b.unit.NowUs();
        T9b_SfpStatus(sx, 0, 0xFF);
        commands += static_cast<uint64_t>(b.Commands() - c0);
        bytes += b.PicBytesSent() - p0;
        us += b.unit.NowUs() - t0;
    }
    SetKeyboard(&b.keys);
    auto avg = [&](double v) { return benchmark::Counter(v, benchmark::Counter::kAvgIterations); };
    state.counters["mailbox_cmds"] = avg(static_cast<double>(commands));
    state.counters["pic_bytes_sent"] = avg(static_cast<double>(bytes));
    state.counters["unit_ms"] = avg(static_cast<double>(us) / 1000.0);
}
K7Q_BENCHMARK(BM_SfpStatusCycle)->Unit(benchmark::kMillisecond);

} // namespace sfpstatus_bench

// What a technician waits for when saving a picture from the codec buffer: the 1080p
// picture save of the uncompressed codec (two banks of 0x1FE0 block reads of 256 bytes,
// 16,320 in all) through the simulated unit, in mailbox commands, port accesses and time
// on the unit's clock, and the host time the simulation takes.
#include "baseboard/codbuf.h"
#include "counting_ports.h"
#include "hwaccess/dpr.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "sim/modfpga.h"
#include "sim/unit.h"
#include "state/globals.h"

#include "bench_unit.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace codbuf_bench {

using namespace k7q;

constexpr int kBursts1080p = 0x1FE0;

struct Bench : BenchUnit {
    BenchDir dir{"k7q_codbuf_bench"};
    Bench() { SelectAll(); }
};

void BM_PictureSave1080p(benchmark::State& state) {
    Bench b;
    uint64_t cmds = 0, ports = 0, us = 0;
    for (auto _ : state) {
        b.keys.Clear();
        b.keys.Type(KeyIns);
        b.keys.TypeText("pict\r");
        const int c0 = b.unit.module(0).commands;
        const uint64_t p0 = b.ports.count;
        const uint64_t t0 = b.unit.NowUs();
        try {
            CodBuf_SavePict(0, kBursts1080p);
        } catch (const NoMoreKeys&) {
            for (int r = 1; r <= 25; ++r) fprintf(stderr, "%s\n", ScreenText(r).c_str());
            throw;
        }
        cmds += static_cast<uint64_t>(b.unit.module(0).commands - c0);
        ports += b.ports.count - p0;
        us += b.unit.NowUs() - t0;
        if (std::filesystem::file_size("pict.cbu") != 2u * kBursts1080p * 256)
            state.SkipWithError("short file");
        std::filesystem::remove("pict.cbu"); // the selector would ask about an existing file
    }
    state.counters["mbx_cmds"] =
        benchmark::Counter(static_cast<double>(cmds), benchmark::Counter::kAvgIterations);
    state.counters["ports"] =
        benchmark::Counter(static_cast<double>(ports), benchmark::Counter::kAvgIterations);
    state.counters["unit_s"] =
        benchmark::Counter(static_cast<double>(us) / 1e6, benchmark::Counter::kAvgIterations);
}
K7Q_BENCHMARK(BM_PictureSave1080p)->Unit(benchmark::kMillisecond);

} // namespace codbuf_bench

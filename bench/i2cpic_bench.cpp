// What a technician waits for on the EEPROM test screen behind an interface-board PIC: the
// random fill and check of a 64 KB EEPROM (2048 page writes with their ready polls, 2048
// block reads) through the simulated ZQVA link in debug mode, in PIC frames, port
// accesses and time on the unit's clock, and the host time the simulation takes.
#include "hwaccess/dpr.h"
#include "hwaccess/ifdebug.h"
#include "ifboard/i2cpic.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "sim/i2ceeprom.h"
#include "sim/ifuart.h"
#include "sim/scenario.h"
#include "sim/unit.h"
#include "state/globals.h"

#include "counting_ports.h"

#include "bench_unit.h"

#include <benchmark/benchmark.h>

namespace i2cpic_bench {

using namespace k7q;

constexpr int kBus = 3, kAddr = 0xAC, kSize = 65536;

struct Bench : BenchUnit {
    Bench()
        : BenchUnit(sim::ParseScenario(
              R"({"ifboards": {"slots": {"0": {"i2c": [{"bus": 3, "address": "0xAC", "kind": "eeprom", "size": 65536}]}}}})")) {
        SelectAll();
        int sx = 0;
        Zqva_EnterDebug(sx);
    }
};

void BM_TestScreenFillAndCheck64K(benchmark::State& state) {
    Bench b;
    sim::IfPic& pic = *b.unit.ifBoards().slot(0).pic;
    sim::I2cEeprom& epr = *pic.I2cAs<sim::I2cEeprom>(kBus, kAddr);
    int sx = 0, bus = kBus, addr = kAddr, size = kSize;
    uint64_t frames = 0, ports = 0, us = 0;
    for (auto _ : state) {
        b.keys.Clear();
        b.keys.Type("t");
        b.keys.Type(" ");
        b.keys.Type("q");
        const int f0 = pic.i2cCmds, w0 = epr.writes;
        const uint64_t p0 = b.ports.count, t0 = b.unit.NowUs();
        Zqva_I2C_TstEepr(sx, bus, addr, size);
        frames += static_cast<uint64_t>(pic.i2cCmds - f0);
        ports += b.ports.count - p0;
        us += b.unit.NowUs() - t0;
        if (epr.writes - w0 != kSize / 32) state.SkipWithError("not every page was written");
    }
    auto avg = [&](double v) { return benchmark::Counter(v, benchmark::Counter::kAvgIterations); };
    state.counters["pic_frames"] = avg(static_cast<double>(frames));
    state.counters["port_accesses"] = avg(static_cast<double>(ports));
    state.counters["unit_s"] = avg(static_cast<double>(us) / 1e6);
}
K7Q_BENCHMARK(BM_TestScreenFillAndCheck64K)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace i2cpic_bench

// What a technician waits for on the ZQVA retimer screen of a 9W8Z board, through the
// simulated link in debug mode: one eye capture of a retimer channel (16 counts per read)
// and one screen turn in an automatic eye mode, which captures the four channels on every
// turn beside the retimer table, the module settings and the link counters. Reported: the
// bytes on the PIC link both ways, the port accesses, the time on the unit's clock and the
// wall time of the simulation.
#include "bench_unit.h"

#include "hwaccess/ifdebug.h"
#include "ifboard/df410.h"
#include "ifboard/dsretimer.h"
#include "hwaccess/modreg.h"
#include "platform/gfx.h"
#include "platform/program.h"
#include "sim/ifuart.h"
#include "state/globals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using namespace k7q;

struct Bench : BenchUnit {
    BenchDir dir{"k7q_df410_bench"};
    sim::IfUarts& link;
    uint64_t picSent = 0;

    Bench()
        : BenchUnit(sim::ParseScenario(R"({"ifboards": {"slots": {"0": {"family": "ZQVA", "type": 5}}}})")),
          link(unit.ifBoards().slot(0)) {
        SetProgramDir(dir.dir.string());
        SetGfxBackend(GfxBackend::Offscreen);
        SelectAll();
        gT9bPresent = 1;
        int sx = 0;
        QZ27x_IniRegMap(sx);
        auto inner = link.pic->send;
        link.pic->send = [this, inner](uint8_t b, uint64_t at) {
            ++picSent;
            inner(b, at);
        };
    }

    struct Cost {
        double bytes = 0, ports = 0, us = 0, wallUs = 0;
        Cost& operator+=(const Cost& c) {
            bytes += c.bytes, ports += c.ports, us += c.us, wallUs += c.wallUs;
            return *this;
        }
    };
    template <class F> Cost Measure(F f) {
        const uint64_t p0 = ports.count, t0 = unit.NowUs(), b0 = picSent + link.uart[0].sent;
        const auto w0 = std::chrono::steady_clock::now();
        f();
        const double wall =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - w0).count();
        return {static_cast<double>(picSent + link.uart[0].sent - b0), static_cast<double>(ports.count - p0),
                static_cast<double>(unit.NowUs() - t0), wall};
    }
    // One visit of the screen: auto eye mode 2, then the given number of turns on keys
    // that do nothing, then Q. The keys come after the entry has dropped waiting ones.
    Cost Visit(int turns) {
        const uint64_t at = std::max(NowUs(), unit.NowUs()) + 1;
        keys.Type("y", at);
        keys.Type("y", at);
        for (int i = 0; i < turns; ++i) keys.Type("+", at);
        keys.Type("q", at);
        return Measure([] {
            int sx = 0, bus = 0, addr = 0x30, lch0 = 17, lch1 = 19, info = 3, request = 0;
            std::string label = " DF T9B-A 1:S2Tx 2:S1Tx 3:S1Rx 4:S2Rx";
            Zqva_DF410_Screen(sx, bus, addr, lch0, lch1, label, info, request);
        });
    }
    ~Bench() { GfxReset(); }
};

void Report(benchmark::State& state, const Bench::Cost& total) {
    auto avg = [&](double v) { return benchmark::Counter(v, benchmark::Counter::kAvgIterations); };
    state.counters["pic_bytes"] = avg(total.bytes);
    state.counters["port_accesses"] = avg(total.ports);
    state.counters["unit_ms"] = avg(total.us / 1e3);
    state.counters["wall_ms"] = avg(total.wallUs / 1e3);
}

void BM_Df410EyeCapture(benchmark::State& state) {
    Bench b;
    int sx = 0;
    Zqva_EnterDebug(sx);
    Bench::Cost total;
    EomMatrix m{};
    for (auto _ : state) total += b.Measure([&] { Zqva_DF410_Eom(sx, 0, 0x30, 2, 2, 8, 16, m); });
    if (m[0][0] == 0 && m[63][63] == 0) state.SkipWithError("the capture read nothing");
    Zqva_ExitDebug(sx);
    Report(state, total);
}
BENCHMARK(BM_Df410EyeCapture)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten turns in auto eye mode against a visit without them; the difference is ten turns.
void BM_Df410AutoEyeTurn(benchmark::State& state) {
    constexpr int kTurns = 10;
    Bench b;
    Bench::Cost total;
    for (auto _ : state) {
        const Bench::Cost open = b.Visit(0);
        const Bench::Cost turns = b.Visit(kTurns);
        total += {(turns.bytes - open.bytes) / kTurns, (turns.ports - open.ports) / kTurns,
                  (turns.us - open.us) / kTurns, (turns.wallUs - open.wallUs) / kTurns};
    }
    Report(state, total);
}
BENCHMARK(BM_Df410AutoEyeTurn)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

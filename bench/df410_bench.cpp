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
#include "state/globals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace df410_bench {

using namespace k7q;

struct Bench : BenchUnit {
    BenchDir dir{"k7q_df410_bench"};
    PicLinkMeter meter;

    Bench()
        : BenchUnit(sim::ParseScenario(R"({"ifboards": {"slots": {"0": {"family": "ZQVA", "type": 5}}}})")),
          meter(*this, 0) {
        SetProgramDir(dir.dir.string());
        SetGfxBackend(GfxBackend::Offscreen);
        SelectAll();
        gT9bPresent = 1;
        int sx = 0;
        QZ27x_IniRegMap(sx);
    }

    // One visit of the screen: auto eye mode 2, then the given number of turns on keys
    // that do nothing, then Q. The keys come after the entry has dropped waiting ones.
    LinkCost Visit(int turns) {
        const uint64_t at = std::max(NowUs(), unit.NowUs()) + 1;
        keys.Type("y", at);
        keys.Type("y", at);
        for (int i = 0; i < turns; ++i) keys.Type("+", at);
        keys.Type("q", at);
        return meter.Measure([] {
            int sx = 0, bus = 0, addr = 0x30, lch0 = 17, lch1 = 19, info = 3, request = 0;
            std::string label = " DF T9B-A 1:S2Tx 2:S1Tx 3:S1Rx 4:S2Rx";
            Zqva_DF410_Screen(sx, bus, addr, lch0, lch1, label, info, request);
        });
    }
    ~Bench() { GfxReset(); }
};

void BM_Df410EyeCapture(benchmark::State& state) {
    Bench b;
    int sx = 0;
    Zqva_EnterDebug(sx);
    LinkCost total;
    EomMatrix m{};
    for (auto _ : state) total += b.meter.Measure([&] { Zqva_DF410_Eom(sx, 0, 0x30, 2, 2, 8, 16, m); });
    if (m[0][0] == 0 && m[63][63] == 0) state.SkipWithError("the capture read nothing");
    Zqva_ExitDebug(sx);
    ReportLinkCost(state, total, true);
}
K7Q_BENCHMARK(BM_Df410EyeCapture)->Unit(benchmark::kMillisecond)->Iterations(::k7q::BenchIterations(3));

// Ten turns in auto eye mode against a visit without them; the difference is ten turns.
void BM_Df410AutoEyeTurn(benchmark::State& state) {
    ReportTurnCost<Bench>(state, 10, true);
}
K7Q_BENCHMARK(BM_Df410AutoEyeTurn)->Unit(benchmark::kMillisecond)->Iterations(::k7q::BenchIterations(3));

} // namespace df410_bench

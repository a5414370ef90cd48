// One pass of the standard loop-back screen over eight modules running the test image:
// mailbox commands, port accesses, time on the unit's clock and in the program, the
// cells the terminal is sent, and the host time the simulation takes.
#include "bench_unit.h"
#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "production/loopscreens.h"
#include "production/loopsetup.h"
#include "sim/modfpga.h"
#include "sim/unit.h"
#include "state/globals.h"

#include <benchmark/benchmark.h>

namespace looptest_bench {

using namespace k7q;

// Counts the cells that changed since the previous frame: what the terminal is sent.
class CellCounter : public ConsolePresenter {
public:
    void Present(const Console& con) override {
        for (int r = 1; r <= kConRows; ++r)
            for (int c = 1; c <= kConCols; ++c) {
                const Cell& a = con.At(r, c);
                Cell& b = shown_[r - 1][c - 1];
                if (a.ch != b.ch || a.fg != b.fg || a.bg != b.bg) ++cells;
                b = a;
            }
    }
    uint64_t cells = 0;

private:
    Cell shown_[kConRows][kConCols]{};
};

struct Bench : BenchUnit {
    CellCounter cells;
    Bench() {
        SetConsolePresenter(&cells);
        for (int s = 0; s < 8; ++s) unit.module(s).proc.running = "Test_fpll_6G^T9B^ABCD12340000F000.rbf.gz";
        LoadGxTables();
        SelectAll();
        gOutStd = 6;
        LpTst_SetStd(0, gOutStd, 255);
        LpTst_SetPat(0, kPatStd, 255);
        LpTst_IniStd(0, gOutStd, 67, 67, 67, 255);
    }
    ~Bench() { SetConsolePresenter(nullptr); }
};

// The screen leaves at the key read that ends its first pass.
void BM_LoopStdOnePass(benchmark::State& state) {
    Bench b;
    uint64_t cmds = 0, accesses = 0, unitUs = 0, progUs = 0, cells = 0;
    for (auto _ : state) {
        const int c0 = b.Commands();
        const uint64_t a0 = b.ports.count, u0 = b.unit.NowUs(), p0 = NowUs(), k0 = b.cells.cells;
        b.keys.Type("Q");
        std::string title = "Test_fpll_6G ";
        int rx = 0, tx = 0, pa = 0, pb = 0, pc = 0, mode = 3;
        LpTst_Std(0, title, gLpReg10600, gOutStd, rx, tx, pa, pb, pc, mode);
        cmds += static_cast<uint64_t>(b.Commands() - c0);
        accesses += b.ports.count - a0;
        unitUs += b.unit.NowUs() - u0;
        progUs += NowUs() - p0;
        cells += b.cells.cells - k0;
    }
    auto avg = [&](double v) { return benchmark::Counter(v, benchmark::Counter::kAvgIterations); };
    state.counters["cmds"] = avg(static_cast<double>(cmds));
    state.counters["port_accesses"] = avg(static_cast<double>(accesses));
    state.counters["unit_ms"] = avg(static_cast<double>(unitUs) / 1000.0);
    state.counters["sleep_ms"] = avg(static_cast<double>(progUs) / 1000.0);
    state.counters["term_cells"] = avg(static_cast<double>(cells));
}
K7Q_BENCHMARK(BM_LoopStdOnePass)->Unit(benchmark::kMillisecond);

} // namespace looptest_bench

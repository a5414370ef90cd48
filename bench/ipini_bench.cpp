// What a technician waits for when the base-board initialisation sets up the SFP IP links
// of a fully fitted unit at 12G5: IniGx over eight modules whose links 3-4 are IP links,
// which runs the full IP initialisation (EEPROM preset 1, PLLs, PMA, the 9W8Z board rows,
// DFE and calibration). Counted: mailbox commands, characters sent to the board PICs,
// time on the unit's clock, and the host time the simulation takes.
#include "baseboard/inigx.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "sim/genlock.h"
#include "sim/ifpic.h"
#include "sim/ifuart.h"
#include "sim/modgen.h"
#include "sim/scenario.h"
#include "state/globals.h"

#include "bench_unit.h"

#include <benchmark/benchmark.h>

namespace ipini_bench {

using namespace k7q;

struct Bench : BenchUnit {
    Bench()
        : BenchUnit(sim::ParseScenario(R"({
              "ifboards": {"all": {"family": "ZQVA", "type": 5, "variant": "0x20"}},
              "modules": {"all": {"gen": {"gxb_type": 3, "gxb_info1": 16}}}})")) {
        SelectAll();
        QZ27x_LdRxRateTbl();
        int sx = 0;
        QZ27x_IniRegMap(sx);
        gEnGxRcfg = 1;
        unit.genlock().regs[9] |= 0x20; // the output standard asks for 12G5 SFP links
    }
};

void BM_IniGxIpLinks12G5EightModules(benchmark::State& state) {
    Bench b;
    uint64_t cmds = 0, chars = 0, us = 0;
    for (auto _ : state) {
        const int c0 = b.Commands();
        const uint64_t p0 = b.PicBytesSent();
        const uint64_t t0 = b.unit.NowUs();
        IniGx(2, 0xFF);
        cmds += static_cast<uint64_t>(b.Commands() - c0);
        chars += b.PicBytesSent() - p0;
        us += b.unit.NowUs() - t0;
        for (int m = 0; m < 8; ++m)
            if (b.unit.gen(m).window[61] != 0x71) state.SkipWithError("a module's IP links were not set up");
    }
    auto avg = [&](double v) { return benchmark::Counter(v, benchmark::Counter::kAvgIterations); };
    state.counters["mbx_commands"] = avg(static_cast<double>(cmds));
    state.counters["pic_chars"] = avg(static_cast<double>(chars));
    state.counters["unit_s"] = avg(static_cast<double>(us) / 1e6);
}
K7Q_BENCHMARK(BM_IniGxIpLinks12G5EightModules)->Unit(benchmark::kMillisecond);

} // namespace ipini_bench

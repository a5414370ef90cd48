// What a technician waits for with the video buffer: the sequence fill of a UHD picture,
// 240 x 135 macroblocks of 1 KB, each a position write and four bus blocks through the
// mailbox of the simulated unit.
#include "baseboard/vidbuf.h"
#include "bench_unit.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/ports.h"
#include "sim/modfpga.h"
#include "sim/unit.h"
#include "sim/vidbuf.h"
#include "state/globals.h"

#include <benchmark/benchmark.h>

namespace vidbuf_bench {

using namespace k7q;

void BM_UhdSequenceFill(benchmark::State& state) {
    IniGlobalVar();
    sim::Unit unit;
    CountingPorts ports(unit);
    SetPorts(&ports);
    SelectAll();
    const int cmds0 = unit.module(0).commands;
    const uint64_t us0 = unit.NowUs();
    ports.count = 0;
    for (auto _ : state) {
        VWr32(0x2200, 4);
        VWr32(0x2204, 0x110);
        VWr32(0x2208, 0);
        VWr32(0x2200, 5);
        VidBuf_FillMb(0, 240, 0, 135, 0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["blocks"] = unit.vidBuf(0).blocksWritten;
    state.counters["mbx_cmds"] = (unit.module(0).commands - cmds0) / n;
    state.counters["port_acc"] = static_cast<double>(ports.count) / n;
    state.counters["unit_s"] = static_cast<double>(unit.NowUs() - us0) / 1e6 / n;
    SetPorts(nullptr);
}
K7Q_BENCHMARK(BM_UhdSequenceFill)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace vidbuf_bench

// What a technician waits for with the captured pictures: reading one picture buffer
// through bus blocks and drawing it once in the viewer, one pass of the zoomed waveform
// monitor (paced at 20 ms), and the word-by-word reads of a 1 MB memory save. The
// simulated capture runs, so the reads meet pictures as the unit produces them.
#include "baseboard/hpsmem.h"
#include "baseboard/picview.h"
#include "baseboard/waveform.h"
#include "bench_unit.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/gfx.h"
#include "platform/ports.h"
#include "sim/modfpga.h"
#include "sim/unit.h"
#include "state/globals.h"

#include <benchmark/benchmark.h>

#include <array>

namespace lowres_bench {

using namespace k7q;

struct OnSimUnit {
    OnSimUnit() {
        IniGlobalVar();
        SetPorts(&unit);
        SetGfxBackend(GfxBackend::Offscreen);
        SetGfxPngDir("");
        SelectAll();
    }
    ~OnSimUnit() {
        GfxReset();
        SetPorts(nullptr);
    }
    // Starts the capture of channel 0 in a format and lets a few frames pass.
    void Capture(uint32_t format) {
        VWr32(0x1B84, format);
        VWr32(0x1B80, 3);
        unit.Elapse(200000);
    }
    void Counters(benchmark::State& state, int cmds0, uint64_t us0) {
        state.counters["mbx_cmds"] =
            benchmark::Counter(unit.module(0).commands - cmds0, benchmark::Counter::kAvgIterations);
        state.counters["unit_s"] = benchmark::Counter(static_cast<double>(unit.NowUs() - us0) / 1e6,
                                                      benchmark::Counter::kAvgIterations);
    }
    sim::Unit unit;
};

void BM_ReadAndViewPicture(benchmark::State& state) {
    OnSimUnit u;
    const int npix = static_cast<int>(state.range(0));
    const int nlines = static_cast<int>(state.range(1));
    u.Capture(npix == 960 ? 0x770220 : 0x530221);
    const int cmds0 = u.unit.module(0).commands;
    const uint64_t us0 = u.unit.NowUs();
    for (auto _ : state) {
        Hps_RdPict(npix, nlines, kLrPictBase, 1);
        std::string key = kViewDraw;
        Display_MatYuv(gPicY, gPicCb, gPicCr, nlines, npix, "00-1C000000", key);
    }
    u.Counters(state, cmds0, us0);
}

void BM_ZoomedMonitorPass(benchmark::State& state) {
    OnSimUnit u;
    gLrMode = 0x1202E0;
    u.Capture(0x530221);
    Hps_RdPict(480, 270, kLrPictBase, 1);
    GfxOpen(GfxMode::Ega640x480);
    const int offs[3] = {77, 240, 240};
    const float ampl[3] = {0.413f, 0.5f, 0.5f};
    const int colours[3] = {15, 12, 13};
    for (auto _ : state) {
        Gfx().Clear(0);
        Wfm_Resample(gPicY, gPicCb, gPicCr, 99, 104, kWfmPoints, 8, 33);
        Wfm_DrawZoom(offs, ampl, colours);
    }
}

void BM_Save1MbReads(benchmark::State& state) {
    OnSimUnit u;
    std::array<int, 256> bytes{};
    u.Capture(0x530221);
    const int cmds0 = u.unit.module(0).commands;
    const uint64_t us0 = u.unit.NowUs();
    for (auto _ : state)
        for (uint32_t b = kLrPictBase; b < kLrPictBase + 0x100000; b += 256) Hps_RdBytes(256, b, bytes);
    u.Counters(state, cmds0, us0);
}

K7Q_BENCHMARK(BM_ReadAndViewPicture)->Args({480, 270})->Args({960, 540})->Unit(benchmark::kMillisecond);
K7Q_BENCHMARK(BM_ZoomedMonitorPass)->Unit(benchmark::kMicrosecond);
K7Q_BENCHMARK(BM_Save1MbReads)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace lowres_bench

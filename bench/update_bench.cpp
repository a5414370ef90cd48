// What a user waits for when an FPGA image goes into the image stores: a 4 MiB gzip image
// sent to eight modules by mask. Reports mailbox commands, port accesses and time per MiB,
// on the simulated unit (one microsecond of unit time per port access) and against ports
// that answer at once, so that only the program's own work is timed. Each send is a fresh
// transfer: the whole-image check reads and inflates the image every time, and the copy it
// checked is the one sent.
#include "bench_unit.h"
#include "hwaccess/dpr.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/ports.h"
#include "production/update.h"
#include "state/globals.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace update_bench {

using namespace k7q;
namespace fs = std::filesystem;

constexpr const char* kImage = "T9B.rbf.gz";
constexpr size_t kImageBytes = size_t{4} << 20;

// A gzip image of noise, which does not compress, so the file is about as long as the
// image: what the check inflates and the transfer sends.
std::vector<unsigned char> GzipNoise(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    uint32_t seed = 1;
    for (auto& c : raw) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<unsigned char>(seed >> 16);
    }
    z_stream zs{};
    // 15 + 16: a gzip header and trailer (CRC and length) around the deflate stream.
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    std::vector<unsigned char> gz(deflateBound(&zs, static_cast<uLong>(raw.size())));
    zs.next_in = raw.data();
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = gz.data();
    zs.avail_out = static_cast<uInt>(gz.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
    gz.resize(zs.total_out);
    deflateEnd(&zs);
    return gz;
}

// The image in a directory of its own ("Bench", part of the image's identity), made current
// while the benchmark runs.
struct ImageDir {
    fs::path old = fs::current_path();
    fs::path top = fs::temp_directory_path() / ("k7q-bench-update-" + std::to_string(::getpid()));
    double mib = 0;
    ImageDir() {
        const fs::path dir = top / "Bench";
        fs::create_directories(dir);
        const std::vector<unsigned char> gz = GzipNoise(kImageBytes);
        std::ofstream(dir / kImage, std::ios::binary)
            .write(reinterpret_cast<const char*>(gz.data()), static_cast<std::streamsize>(gz.size()));
        mib = static_cast<double>(gz.size()) / (1 << 20);
        ChDir(dir.string());
    }
    ~ImageDir() {
        fs::current_path(old);
        std::error_code ec;
        fs::remove_all(top, ec);
    }
};

void EightByMask() {
    gModAct = 0xFF;
    VSetDprAccType(1);
    int mask = 0xFF - 512;
    VSelMod(mask);
}

void PerMiB(benchmark::State& state, const char* name, double value, double mib) {
    state.counters[name] = benchmark::Counter(value / mib, benchmark::Counter::kAvgIterations);
}

// One send of the image; a refusal or a failed transfer ends the benchmark, as its figures
// would not be those of a send.
void Send(benchmark::State& state) {
    state.PauseTiming();
    Con().Reset();
    state.ResumeTiming();
    if (TfRbfToSlot(kImage) != 0) {
        std::fprintf(stderr, "the image was not sent:\n");
        for (int r = 1; r <= 25; ++r) std::fprintf(stderr, "%s\n", ScreenText(r).c_str());
        std::abort();
    }
}

void BM_SimImage4MiBToEightModules(benchmark::State& state) {
    ImageDir dir;
    BenchUnit b;
    EightByMask();
    uint64_t ports = 0, us = 0;
    int cmds = 0;
    for (auto _ : state) {
        const uint64_t p0 = b.ports.count, t0 = b.unit.NowUs();
        const int c0 = b.unit.module(0).commands;
        Send(state);
        ports += b.ports.count - p0;
        us += b.unit.NowUs() - t0;
        cmds += b.unit.module(0).commands - c0;
    }
    PerMiB(state, "cmds/MiB", cmds, dir.mib);
    PerMiB(state, "ports/MiB", static_cast<double>(ports), dir.mib);
    PerMiB(state, "unit_s/MiB", static_cast<double>(us) * 1e-6, dir.mib);
}

void BM_ProgramImage4MiBToEightModules(benchmark::State& state) {
    ImageDir dir;
    BenchUnit b;
    AnsweringPorts ports;
    SetPorts(&ports);
    EightByMask();
    uint64_t n = 0;
    for (auto _ : state) {
        const uint64_t a0 = ports.count;
        Send(state);
        n += ports.count - a0;
    }
    PerMiB(state, "ports/MiB", static_cast<double>(n), dir.mib);
    state.counters["program_s/MiB"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * dir.mib,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

K7Q_BENCHMARK(BM_SimImage4MiBToEightModules)->Unit(benchmark::kMillisecond);
K7Q_BENCHMARK(BM_ProgramImage4MiBToEightModules)->Unit(benchmark::kMillisecond);

} // namespace update_bench

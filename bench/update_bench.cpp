// What a user waits for when an FPGA image goes into the image stores: a 4 MiB image sent
// to eight modules by mask. Reports mailbox commands, port accesses and time per MiB, on
// the simulated unit (one microsecond of unit time per port access) and against ports that
// answer at once, so that only the program's own work is timed.
#include "hwaccess/dpr.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/ports.h"
#include "production/update.h"
#include "sim/modfpga.h"
#include "sim/unit.h"
#include "state/globals.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

using namespace k7q;
namespace fs = std::filesystem;

constexpr int kImageMiB = 4;

class CountingPorts : public Ports {
public:
    int Inp(int) override {
        ++accesses;
        return 0; // every ACK reads "done"
    }
    void Out(int, int) override { ++accesses; }
    uint64_t accesses = 0;
};

// A 4 MiB gzip image in a directory of its own, made current.
void ImageDir() {
    static bool made = false;
    const fs::path dir = fs::temp_directory_path() / ("k7q-bench-" + std::to_string(::getpid())) / "Bench";
    if (!made) {
        fs::create_directories(dir);
        std::vector<char> b(static_cast<size_t>(kImageMiB) << 20);
        uint32_t seed = 1;
        for (auto& c : b) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>(seed >> 16);
        }
        b[0] = 0x1F, b[1] = static_cast<char>(0x8B);
        std::ofstream(dir / "T9B.rbf.gz", std::ios::binary)
            .write(b.data(), static_cast<std::streamsize>(b.size()));
        made = true;
    }
    ChDir(dir.string());
}

void EightByMask(Ports& ports) {
    IniGlobalVar();
    SetPorts(&ports);
    gModAct = 0xFF;
    VSetDprAccType(1);
    int mask = 0xFF - 512;
    VSelMod(mask);
}

void PerMiB(benchmark::State& state, const char* name, double value) {
    state.counters[name] = benchmark::Counter(value / kImageMiB, benchmark::Counter::kAvgIterations);
}

void Send() {
    Con().Reset();
    if (TfRbfToSlot("T9B.rbf.gz") != 0) std::abort();
}

void BM_SimImage4MiBToEightModules(benchmark::State& state) {
    ImageDir();
    sim::Unit unit;
    EightByMask(unit);
    uint64_t ports = 0, cmds = 0;
    for (auto _ : state) {
        const uint64_t t0 = unit.NowUs();
        const int c0 = unit.module(0).commands;
        Send();
        ports += unit.NowUs() - t0;
        cmds += static_cast<uint64_t>(unit.module(0).commands - c0);
    }
    PerMiB(state, "cmds/MiB", static_cast<double>(cmds));
    PerMiB(state, "ports/MiB", static_cast<double>(ports));
    PerMiB(state, "unit_s/MiB", static_cast<double>(ports) * 1e-6);
    SetPorts(nullptr);
}

void BM_ProgramImage4MiBToEightModules(benchmark::State& state) {
    ImageDir();
    CountingPorts ports;
    EightByMask(ports);
    uint64_t n = 0;
    for (auto _ : state) {
        const uint64_t a0 = ports.accesses;
        Send();
        n += ports.accesses - a0;
    }
    PerMiB(state, "ports/MiB", static_cast<double>(n));
    state.counters["program_s/MiB"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kImageMiB,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SetPorts(nullptr);
}

BENCHMARK(BM_SimImage4MiBToEightModules)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramImage4MiBToEightModules)->Unit(benchmark::kMillisecond);

} // namespace

// What a technician waits for when updating an interface board: loading a full-size
// Intel HEX image, and flashing and verifying one board through the simulated link, with
// the mailbox commands and port accesses that costs and the time the unit's own clock
// says it takes on real hardware.
#include "bench_unit.h"
#include "hwaccess/dpr.h"
#include "hwaccess/heximage.h"
#include "hwaccess/ifboot.h"
#include "platform/files.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "sim/modfpga.h"
#include "sim/unit.h"
#include "state/globals.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace iflink_bench {

using namespace k7q;
namespace fs = std::filesystem;

// A program directory whose PIC folder holds a full-size image (0x400-0x7FFF, 16 bytes a
// record) under a firmware key name.
const std::string kImage = "T05R01C20L03_0107.hex";

fs::path MakeProgramDir() {
    fs::path dir = fs::temp_directory_path() / ("k7q-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "PIC");
    std::ofstream out(dir / "PIC" / kImage, std::ios::binary);
    for (int addr = 0x400; addr < 0x8000; addr += 16) {
        int sum = 16 + (addr >> 8) + (addr & 0xFF);
        char line[64];
        int n = std::snprintf(line, sizeof line, ":10%04X00", addr);
        std::string s(line, n);
        for (int i = 0; i < 16; ++i) {
            // Words of 14 bits: the odd byte carries the high six.
            int b = (i & 1) ? ((addr + i) >> 3) & 0x3F : (addr + i) & 0xFF;
            std::snprintf(line, sizeof line, "%02X", b);
            s += line;
            sum += b;
        }
        std::snprintf(line, sizeof line, "%02X\r\n", (-sum) & 0xFF);
        out << s << line;
    }
    out << ":00000001FF\r\n";
    return dir;
}

void BM_HexLoad(benchmark::State& state) {
    fs::path dir = MakeProgramDir();
    IniGlobalVar();
    const std::string path = (dir / "PIC" / kImage).string();
    for (auto _ : state) benchmark::DoNotOptimize(GetHexCode(path, 0));
    state.counters["pages"] = gHexCode_Nline;
    fs::remove_all(dir);
}

void BM_FlashAndVerifyOneBoard(benchmark::State& state) {
    // The flash reads its image from the program directory's PIC folder and stays there:
    // both are given back for the benchmarks that follow.
    const fs::path here = fs::current_path();
    const std::string programDir = ProgramDir();
    fs::path dir = MakeProgramDir();
    SetProgramDir(dir.string());
    sim::Unit unit;
    CountingPorts ports(unit);
    IniGlobalVar();
    SetPorts(&ports);
    gT9bPresent = 1;
    SelectAll();
    const int cmds0 = unit.module(0).commands;
    const uint64_t us0 = unit.NowUs();
    int errors = 0;
    for (auto _ : state) {
        int sx = 0, nErr = 0;
        // A run that did not end with the board's own count counts as one error.
        errors += Zqva_Flash(sx, kImage, 1, 1, 0, nErr) == FlashEnd::Done ? nErr : 1;
    }
    state.counters["errors"] = errors;
    state.counters["mbx_cmds"] =
        benchmark::Counter(unit.module(0).commands - cmds0, benchmark::Counter::kAvgIterations);
    state.counters["port_acc"] = benchmark::Counter(static_cast<double>(ports.count),
                                                    benchmark::Counter::kAvgIterations);
    state.counters["unit_s"] =
        benchmark::Counter(static_cast<double>(unit.NowUs() - us0) / 1e6, benchmark::Counter::kAvgIterations);
    SetPorts(nullptr);
    fs::current_path(here);
    SetProgramDir(programDir);
    fs::remove_all(dir);
}

K7Q_BENCHMARK(BM_HexLoad)->Unit(benchmark::kMillisecond);
K7Q_BENCHMARK(BM_FlashAndVerifyOneBoard)->Unit(benchmark::kMillisecond)->Iterations(::k7q::BenchIterations(3));

} // namespace iflink_bench

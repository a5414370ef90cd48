// A save beside many files, as a run writing thousands of picture frames makes them: of a new
// name (each frame's) and over a name already there, in a directory of 20,000 and 100,000
// files. A new name is looked for without regard to case before it is made: where the system
// reports every change (a local file system), from the names listed once and kept, so that a
// save of a new name costs what a save over an old one does.
#include "bench_unit.h"
#include "platform/files.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace files_bench {

using namespace k7q;

// The files beside the saves; only a few in the test run, which sees that each still runs.
int FilesBeside(const benchmark::State& state) {
    return std::getenv("K7Q_BENCH_ONCE") ? 100 : static_cast<int>(state.range(0));
}

struct Beside {
    BenchDir dir{"k7q_files_bench"};
    explicit Beside(int files) {
        for (int i = 0; i < files; ++i) {
            const std::string name = "Frames/F" + std::to_string(i) + ".PNG";
            if (i == 0) MakeDir("Frames");
            ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
        // The directory listed once, as the first save of a run lists it.
        FindFileCI("frames/f0.png");
    }
};

void BM_SaveNewNameBeside(benchmark::State& state) {
    Beside b(FilesBeside(state));
    int n = 0;
    for (auto _ : state) {
        if (!WriteFileBytes("frames/frame-" + std::to_string(++n) + ".png", "frame")) {
            state.SkipWithError("the save failed");
            break;
        }
    }
}
K7Q_BENCHMARK(BM_SaveNewNameBeside)
    ->Arg(20'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(::k7q::BenchIterations(200));

void BM_SaveOverOldNameBeside(benchmark::State& state) {
    Beside b(FilesBeside(state));
    for (auto _ : state) {
        if (!WriteFileBytes("frames/F7.PNG", "frame")) {
            state.SkipWithError("the save failed");
            break;
        }
    }
}
K7Q_BENCHMARK(BM_SaveOverOldNameBeside)
    ->Arg(20'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(::k7q::BenchIterations(200));

} // namespace files_bench

// The benchmark program's main: BENCHMARK_MAIN, with every end of the program thrown.
// EndProgram would otherwise exit, 0 mostly, in the middle of the run, and the run would
// pass with the benchmarks after it never run. A benchmark registered by K7Q_BENCHMARK
// reports it as its error; from any other the run stops here and fails.
#include "platform/program.h"

#include <benchmark/benchmark.h>

#include <cstdio>

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    k7q::SetEndProgramHandler([](int code) { throw k7q::ProgramEnded{code}; });
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const k7q::ProgramEnded& e) {
        std::fprintf(stderr,
                     "The program ended (code %d) inside a benchmark not registered by K7Q_BENCHMARK.\n",
                     e.code);
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}

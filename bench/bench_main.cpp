// The benchmark program's main: BENCHMARK_MAIN, with every end of the program thrown, and a
// last line that says the run came to its end. EndProgram would otherwise exit, 0 mostly, in
// the middle of the run, and the run would pass with the benchmarks after it never run. A
// benchmark registered by K7Q_BENCHMARK reports it as its error; from any other the run stops
// here and fails. Whatever else ends the process early (a benchmark that calls exit itself)
// leaves the last line out, and ctest takes the run as passed only with that line: the
// library reports every benchmark it runs before it returns, so the line needs no count.
#include "platform/program.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    k7q::SetEndProgramHandler([](int code) { throw k7q::ProgramEnded{code}; });
    benchmark::ConsoleReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                              : benchmark::ConsoleReporter::OO_None);
    size_t ran = 0;
    try {
        ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const k7q::ProgramEnded& e) {
        std::fprintf(stderr,
                     "The program ended (code %d) inside a benchmark not registered by K7Q_BENCHMARK.\n",
                     e.code);
        return 1;
    }
    benchmark::Shutdown();
    std::fflush(stdout);
    std::printf("K7Q_BENCH_ALL_REPORTED: all %zu benchmarks reported\n", ran);
    return 0;
}

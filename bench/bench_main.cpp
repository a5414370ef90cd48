// The benchmark program's main: BENCHMARK_MAIN, with every end of the program thrown, and a
// last line that says every benchmark reported. EndProgram would otherwise exit, 0 mostly,
// in the middle of the run, and the run would pass with the benchmarks after it never run. A
// benchmark registered by K7Q_BENCHMARK reports it as its error; from any other the run stops
// here and fails. Whatever else ends the process early (a benchmark that calls exit itself)
// leaves the last line out, and ctest takes the run as passed only with that line.
#include "platform/program.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The console's report, noting each benchmark that reported.
class CountingReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) reported_.emplace(r.family_index, r.per_family_instance_index);
        ConsoleReporter::ReportRuns(runs);
    }
    size_t Reported() const { return reported_.size(); }

private:
    std::set<std::pair<int64_t, int64_t>> reported_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    k7q::SetEndProgramHandler([](int code) { throw k7q::ProgramEnded{code}; });
    CountingReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                    : benchmark::ConsoleReporter::OO_None);
    size_t registered = 0;
    try {
        registered = benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const k7q::ProgramEnded& e) {
        std::fprintf(stderr,
                     "The program ended (code %d) inside a benchmark not registered by K7Q_BENCHMARK.\n",
                     e.code);
        return 1;
    }
    benchmark::Shutdown();
    std::fflush(stdout);
    if (reporter.Reported() != registered) {
        std::fprintf(stderr, "Only %zu of the %zu benchmarks reported.\n", reporter.Reported(), registered);
        return 1;
    }
    std::printf("K7Q_BENCH_ALL_REPORTED: all %zu benchmarks reported\n", registered);
    return 0;
}

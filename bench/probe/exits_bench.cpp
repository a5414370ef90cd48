// A benchmark that ends the process itself, with 0, after the first of its two benchmarks:
// the run that checks the benchmark program's own check must see it fail.
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace exits_bench {

void BM_EndsTheProcess(benchmark::State& state) {
    for (auto _ : state) std::exit(0);
}
BENCHMARK(BM_EndsTheProcess)->Iterations(1);

void BM_NeverRuns(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(BM_NeverRuns)->Iterations(1);

} // namespace exits_bench

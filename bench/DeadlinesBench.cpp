// What watching the workers' silences costs the coordinator: one Heard per report, and a look
// at every worker ten times a second.

#include <benchmark/benchmark.h>

#include "coordinator/Deadlines.h"

using coordinator::Deadlines;

namespace {

// One report of a worker whose window of intervals is full: the median is taken afresh.
void BM_HeardPerReport(benchmark::State& state) {
    Deadlines deadlines;
    deadlines.Started(1, 0);
    double now = 0;
    for (int i = 0; i < 64; ++i) deadlines.Heard(1, now += 0.003);
    for (auto _ : state) {
        deadlines.Heard(1, now += 0.003);
        benchmark::DoNotOptimize(deadlines.Limit(1));
    }
}
BENCHMARK(BM_HeardPerReport);

// The look at all workers, none of them overdue.
void BM_OverdueCheck(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    Deadlines deadlines;
    for (int tid = 1; tid <= workers; ++tid) {
        deadlines.Started(tid, 0);
        for (int i = 1; i <= 40; ++i) deadlines.Heard(tid, i * 0.003);
    }
    for (auto _ : state) {
        deadlines.Listening(0.5);
        benchmark::DoNotOptimize(deadlines.Overdue(0.5));
    }
}
BENCHMARK(BM_OverdueCheck)->Arg(8)->Arg(256);

}  // namespace

// Search steps per second: the searcher's step on att48 (costs by difference)
// and on a fractional matrix (costs by running sums), the direct rendering of
// the step it replaces, and a bare kernel that does nothing but evaluate the
// 46 neighbour costs of a tour by full running sums.

#include <benchmark/benchmark.h>
#include <wx/log.h>

#include <utility>

#include "problem/Tsplib.h"
#include "search/Random.h"
#include "search/Szukacz.h"
#include "tests/search/DirectStep.cpp"  // the reference step, compiled in here
#include "tests/search/Matrix.h"

namespace {

// Takes the "local min" lines and drops them, so that the figures do not
// depend on a terminal.
class Discard : public wxLog {
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

void Att48() { problem::Install(problem::BuiltinInstance()); }
void Fractions() { FillTestMatrix(11, false); }

template <void (*Matrix)()>
void FastStep(benchmark::State& state) {
    Matrix();
    Discard discard;
    wxLog* previous = wxLog::SetActiveTarget(&discard);
    Random::Set(2024);
    Szukacz s(static_cast<int>(state.range(0)), 1000);
    for (auto _ : state) s.step();
    benchmark::DoNotOptimize(s.getBest().getCel());
    state.SetItemsProcessed(state.iterations());
    wxLog::SetActiveTarget(previous);
}

void DirectStepAtt48(benchmark::State& state) {
    Att48();
    Discard discard;
    wxLog* previous = wxLog::SetActiveTarget(&discard);
    Random::Set(2024);
    Szukacz s(static_cast<int>(state.range(0)), 1000);
    DirectStep direct(s);
    for (auto _ : state) direct.step();
    benchmark::DoNotOptimize(s.getBest().getCel());
    state.SetItemsProcessed(state.iterations());
    wxLog::SetActiveTarget(previous);
}

// One item: the costs of the 46 neighbours of a tour, each summed over all
// 48 edges in tour order, straight from the flat matrix.
void BareKernelAtt48(benchmark::State& state) {
    Att48();
    Random::Set(2024);
    const Perm p;
    int tour[Perm::kLength + 2];
    tour[0] = tour[Perm::kLength + 1] = 0;
    for (int i = 0; i < Perm::kLength; ++i) tour[i + 1] = p.getCities()[i];
    double costs[Perm::kNeighbours];
    for (auto _ : state) {
        for (int a = 0; a < Perm::kNeighbours; ++a) {
            std::swap(tour[a + 1], tour[a + 2]);
            double sum = Odleglosc[tour[0] * kCities + tour[1]];
            for (int k = 1; k <= Perm::kLength; ++k)
                sum = sum + Odleglosc[tour[k] * kCities + tour[k + 1]];
            costs[a] = sum;
            std::swap(tour[a + 1], tour[a + 2]);
        }
        benchmark::DoNotOptimize(costs);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Tabu lengths: the drawn range runs from 3 to 20.
BENCHMARK_TEMPLATE(FastStep, Att48)->Name("FastStep/att48")->Arg(3)->Arg(10)->Arg(20);
BENCHMARK_TEMPLATE(FastStep, Fractions)->Name("FastStep/fractions")->Arg(3)->Arg(10)->Arg(20);
BENCHMARK(DirectStepAtt48)->Name("DirectStep/att48")->Arg(3)->Arg(10)->Arg(20);
BENCHMARK(BareKernelAtt48)->Name("BareKernel/att48");

// Search steps per second: the searcher's step on att48 (costs by difference)
// and on a fractional matrix (costs by running sums), the direct rendering of
// the step it replaces, and a bare kernel that does nothing but evaluate the
// 46 neighbour costs of a tour by full running sums. Then the step at every
// size: steps and neighbours per second on burma14, att48, kroA100, a280 and
// pr1002 from ../shared/tsplib (skipped with the reason when it is missing or
// unreadable), att48 also on the general path, and fractional weights at 48
// and 1,002 cities.

#include <benchmark/benchmark.h>
#include <wx/log.h>

#include <stdexcept>
#include <string>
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
            double sum = Odleglosc[tour[0] * Perm::kBytes + tour[1]];
            for (int k = 1; k <= Perm::kLength; ++k)
                sum = sum + Odleglosc[tour[k] * Perm::kBytes + tour[k + 1]];
            costs[a] = sum;
            std::swap(tour[a + 1], tour[a + 2]);
        }
        benchmark::DoNotOptimize(costs);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// Installs ../shared/tsplib/<name>; the reason it cannot, or "".
std::string InstallShared(const std::string& name) {
    const std::string path = TABU48_SOURCE_DIR "/../shared/tsplib/" + name;
    try {
        problem::Install(problem::ReadInstance(path));
    } catch (const std::exception& e) {
        return path + ": " + e.what();
    }
    return "";
}

// The step at the size of an instance (or of a fractional test matrix when
// the name is a number), tabu length 10, from a start tour of seed 2024. One
// item is one neighbour examined: N - 2 a step.
void StepAtSize(benchmark::State& state, const std::string& name, bool general) {
    if (name.find('.') != std::string::npos) {
        const std::string why = InstallShared(name);
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
    } else {
        FillTestMatrix(11, false, std::stoi(name));
    }
    Discard discard;
    wxLog* previous = wxLog::SetActiveTarget(&discard);
    Perm::ustawSzybka48(!general);
    Random::Set(2024);
    {
        Szukacz s(10, 1000);
        for (auto _ : state) s.step();
        benchmark::DoNotOptimize(s.getBest().getCel());
    }
    Perm::ustawSzybka48(true);
    state.SetItemsProcessed(state.iterations() * Perm::neighbours());
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cities"] = Cities();
    wxLog::SetActiveTarget(previous);
}

}  // namespace

// Tabu lengths: the drawn range runs from 3 to 20.
BENCHMARK_TEMPLATE(FastStep, Att48)->Name("FastStep/att48")->Arg(3)->Arg(10)->Arg(20);
BENCHMARK_TEMPLATE(FastStep, Fractions)->Name("FastStep/fractions")->Arg(3)->Arg(10)->Arg(20);
BENCHMARK(DirectStepAtt48)->Name("DirectStep/att48")->Arg(3)->Arg(10)->Arg(20);
BENCHMARK(BareKernelAtt48)->Name("BareKernel/att48");

// Items are neighbours: the rate at pr1002 against att48's tells whether the
// work per neighbour grows with the size.
BENCHMARK_CAPTURE(StepAtSize, burma14, std::string("burma14.tsp"), false)->Name("Size/burma14");
BENCHMARK_CAPTURE(StepAtSize, att48, std::string("att48.tsp"), false)->Name("Size/att48");
BENCHMARK_CAPTURE(StepAtSize, att48_general, std::string("att48.tsp"), true)
    ->Name("Size/att48/general");
BENCHMARK_CAPTURE(StepAtSize, kroA100, std::string("kroA100.tsp"), false)->Name("Size/kroA100");
BENCHMARK_CAPTURE(StepAtSize, a280, std::string("a280.tsp"), false)->Name("Size/a280");
BENCHMARK_CAPTURE(StepAtSize, pr1002, std::string("pr1002.tsp"), false)->Name("Size/pr1002");
BENCHMARK_CAPTURE(StepAtSize, fractions48, std::string("48"), false)->Name("Size/fractions48");
BENCHMARK_CAPTURE(StepAtSize, fractions1002, std::string("1002"), false)
    ->Name("Size/fractions1002");

#include "series/SeriesStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "flight/Seeds.h"

namespace coordinator {

SeriesRun SeriesRunFrom(const RunRecord& record, std::optional<double> target,
                        std::optional<double> reference) {
    SeriesRun run;
    run.workers = record.options.workers;
    run.seed = record.options.seed;
    run.cities = record.cities;
    if (record.searchBest) run.searchBest = record.searchBest->cost;
    if (record.best) run.improvedBest = record.best->cost;
    if (run.improvedBest && reference && *reference > 0)
        run.gapPercent = (*run.improvedBest - *reference) / *reference * 100;
    run.toBest = record.bestAt;
    run.seconds = record.seconds;
    run.reports = record.reports;
    run.steps = static_cast<double>(record.reports) * kMeanPeriod;
    run.endReason = record.endReason;
    run.exitStatus = record.exitStatus;
    for (const Improvement& step : record.timeline) run.curve.emplace_back(step.seconds, step.cost);
    if (target) run.toTarget = TimeToTarget(run.curve, *target);
    return run;
}

bool Counted(const SeriesRun& run) {
    return run.exitStatus == 0 && run.endReason != "interrupted" &&
           run.endReason.rfind("stopped by", 0) != 0;
}

std::optional<double> TimeToTarget(const std::vector<std::pair<double, double>>& curve,
                                   double target) {
    for (const auto& [seconds, cost] : curve) {
        if (cost <= target) return seconds;
    }
    return std::nullopt;
}

std::optional<double> Median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

namespace {

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

}  // namespace

std::vector<CountSummary> Summarise(const std::vector<SeriesRun>& runs,
                                    const std::vector<int>& counts, int processors,
                                    bool hostsGiven) {
    std::vector<CountSummary> summaries;
    for (const int count : counts) {
        CountSummary s;
        s.workers = count;
        s.beyondProcessors = !hostsGiven && count > processors;
        std::vector<double> costs, gaps, times;
        for (const SeriesRun& run : runs) {
            if (run.workers != count || !Counted(run)) continue;
            ++s.runs;
            if (run.improvedBest) costs.push_back(*run.improvedBest);
            if (run.gapPercent) gaps.push_back(*run.gapPercent);
            if (run.toTarget) times.push_back(*run.toTarget);
        }
        s.reached = static_cast<int>(times.size());
        if (!costs.empty()) {
            s.bestCost = *std::min_element(costs.begin(), costs.end());
            s.worstCost = *std::max_element(costs.begin(), costs.end());
            s.meanCost = Mean(costs);
        }
        if (!gaps.empty()) {
            s.bestGap = *std::min_element(gaps.begin(), gaps.end());
            s.worstGap = *std::max_element(gaps.begin(), gaps.end());
            s.meanGap = Mean(gaps);
        }
        if (!times.empty()) {
            s.meanToTarget = Mean(times);
            s.medianToTarget = Median(times);
        }
        summaries.push_back(s);
    }
    // Against the smallest count, wherever it stands in the list.
    const CountSummary* base = nullptr;
    for (const CountSummary& s : summaries) {
        if (base == nullptr || s.workers < base->workers) base = &s;
    }
    for (CountSummary& s : summaries) {
        if (base == nullptr || !base->medianToTarget || !s.medianToTarget || s.beyondProcessors)
            continue;
        if (*s.medianToTarget > 0) s.speedUp = *base->medianToTarget / *s.medianToTarget;
    }
    return summaries;
}

std::vector<std::pair<double, double>> MedianCurve(
    const std::vector<std::vector<std::pair<double, double>>>& curves) {
    std::vector<double> times;
    for (const auto& curve : curves) {
        for (const auto& point : curve) times.push_back(point.first);
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    constexpr double kNone = std::numeric_limits<double>::infinity();
    std::vector<std::pair<double, double>> median;
    std::vector<double> values(curves.size());
    for (const double t : times) {
        for (std::size_t r = 0; r < curves.size(); ++r) {
            values[r] = kNone;
            for (const auto& [seconds, cost] : curves[r]) {
                if (seconds > t) break;
                values[r] = cost;
            }
        }
        const std::optional<double> middle = Median(values);
        if (middle && std::isfinite(*middle) && (median.empty() || median.back().second != *middle))
            median.emplace_back(t, *middle);
    }
    return median;
}

std::uint64_t SeriesRunSeed(std::uint64_t seriesSeed, int place) {
    return MixSeed(seriesSeed + 0x9e3779b97f4a7c15ULL * (static_cast<std::uint64_t>(place) + 1));
}

}  // namespace coordinator

#include "coordinator/Deadlines.h"

#include <algorithm>

namespace coordinator {

Deadlines::Rules Deadlines::ForCities(Rules rules, int cities) {
    const double allowance = PeriodAllowance(cities);
    rules.firstReportHere += allowance;
    rules.firstReport += allowance;
    rules.floor += allowance;
    return rules;
}

double Deadlines::PeriodAllowance(int cities) {
    constexpr double kLongestPeriod = 3000;  // steps
    constexpr double kSecondsPerAddition = 2e-9;
    const double neighbours = std::max(cities - 2, 0);
    return kLongestPeriod * neighbours * std::max(cities, 0) * kSecondsPerAddition;
}

void Deadlines::Started(int tid, double now, Where where) {
    Worker& w = workers_[tid];
    w = Worker{};
    w.heardAt = w.since = now;
    w.firstLimit =
        std::max(where == Where::Here ? rules_.firstReportHere : rules_.firstReport, rules_.floor);
    w.limit = w.firstLimit;
}

void Deadlines::Heard(int tid, double now) {
    auto it = workers_.find(tid);
    if (it == workers_.end()) return;
    Worker& w = it->second;
    // The time to the first report includes starting the process: not a period.
    if (w.heard) {
        w.intervals.push_back(std::max(0.0, now - w.heardAt));
        while (w.intervals.size() > std::max<size_t>(rules_.window, 1)) w.intervals.pop_front();
    }
    w.heard = true;
    w.heardAt = w.since = now;
    if (w.intervals.empty()) {
        w.limit = w.firstLimit;
        return;
    }
    std::vector<double> sorted(w.intervals.begin(), w.intervals.end());
    const size_t middle = sorted.size() / 2;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(middle),
                     sorted.end());
    w.limit = std::max(rules_.floor, rules_.factor * sorted[middle]);
}

void Deadlines::Forget(int tid) { workers_.erase(tid); }

void Deadlines::Listening(double now) {
    if (listened_ && now - lastListening_ > rules_.stall) {
        const double paused = now - lastListening_;
        for (auto& [tid, w] : workers_) w.since += paused;
    }
    listened_ = true;
    lastListening_ = now;
}

double Deadlines::Limit(int tid) const {
    auto it = workers_.find(tid);
    return it == workers_.end() ? 0 : it->second.limit;
}

double Deadlines::Silence(int tid, double now) const {
    auto it = workers_.find(tid);
    return it == workers_.end() ? 0 : std::max(0.0, now - it->second.since);
}

std::vector<int> Deadlines::Overdue(double now) const {
    std::vector<int> overdue;
    for (const auto& [tid, w] : workers_) {
        if (now - w.since > w.limit) overdue.push_back(tid);
    }
    return overdue;
}

bool Deadlines::AllQuiet(const std::vector<int>& tids, double now) const {
    for (const int tid : tids) {
        auto it = workers_.find(tid);
        if (it == workers_.end()) continue;
        if (now - it->second.since <= it->second.limit / 2) return false;
    }
    return true;
}

}  // namespace coordinator

#include "tsp/TourSearch.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tsp/DirectedSearch.h"
#include "tsp/LocalSearch.h"

namespace coordinator {

std::vector<std::vector<int>> CandidateLists(const CostMatrix& m, int k,
                                             const std::vector<double>* alphas) {
    const int n = m.Size();
    k = std::min(k, n - 1);
    std::vector<std::vector<int>> lists(n);
    for (int i = 0; i < n; ++i) {
        std::vector<int> others;
        for (int j = 0; j < n; ++j)
            if (j != i) others.push_back(j);
        const auto key = [&](int j) {
            return std::make_pair(alphas != nullptr ? (*alphas)[i * n + j] : 0.0, m(i, j));
        };
        // Only the first k in order, ties by city: what a stable sort of all would put first, in
        // O(n log k) rather than O(n log n) a city (at 3,000 cities, before the start line).
        std::partial_sort(others.begin(), others.begin() + k, others.end(), [&](int a, int b) {
            const auto ka = key(a), kb = key(b);
            return ka < kb || (ka == kb && a < b);
        });
        others.resize(k);
        lists[i] = std::move(others);
    }
    return lists;
}

TourSearch::TourSearch(const CostMatrix& m, std::vector<std::vector<int>> candidates)
    : m_(m), n_(m.Size()), cand_(std::move(candidates)), t_(n_), pos_(n_), queued_(n_, 0) {
    double largest = 0;
    for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j) largest = std::max(largest, std::fabs(m(i, j)));
    eps_ = 1e-9 * std::max(1.0, largest);
}

void TourSearch::Place(const std::vector<int>& order) {
    t_ = order;
    for (int k = 0; k < n_; ++k) pos_[t_[k]] = k;
}

void TourSearch::Load(const Cycle& cycle, bool lookEverywhere) {
    Place(cycle);
    queue_.clear();
    std::fill(queued_.begin(), queued_.end(), 0);
    if (lookEverywhere)
        for (int k = n_ - 1; k >= 0; --k) Mark(t_[k]);
}

void TourSearch::Mark(int city) {
    if (queued_[city]) return;
    queued_[city] = 1;
    queue_.push_back(city);
}

void TourSearch::Optimise() {
    // A safety net against rounding cycles: far more moves than any descent on these sizes takes.
    long budget = 200L * n_ * n_;
    while (!queue_.empty() && budget-- > 0) {
        const int a = queue_.back();
        queue_.pop_back();
        queued_[a] = 0;
        if (Improve(a)) Mark(a);
    }
}

void TourSearch::DoubleBridge(std::mt19937& rng) {
    if (n_ < 8) return;
    int cut[3];
    do {
        for (int& c : cut) c = 1 + static_cast<int>(rng() % static_cast<unsigned>(n_ - 1));
        std::sort(cut, cut + 3);
    } while (cut[0] == cut[1] || cut[1] == cut[2]);
    std::vector<int> order(t_.begin(), t_.begin() + cut[0]);
    order.insert(order.end(), t_.begin() + cut[1], t_.begin() + cut[2]);
    order.insert(order.end(), t_.begin() + cut[0], t_.begin() + cut[1]);
    order.insert(order.end(), t_.begin() + cut[2], t_.end());
    const int ends[] = {t_[cut[0] - 1], t_[cut[0]], t_[cut[1] - 1], t_[cut[1]],
                        t_[cut[2] - 1], t_[cut[2]], t_[n_ - 1],     t_[0]};
    Place(order);
    for (const int city : ends) Mark(city);
}

std::unique_ptr<TourSearch> MakeTourSearch(const CostMatrix& m,
                                           std::vector<std::vector<int>> candidates) {
    if (m.Symmetric()) return std::make_unique<LocalSearch>(m, std::move(candidates));
    return std::make_unique<DirectedSearch>(m, std::move(candidates));
}

}  // namespace coordinator

#include "tsp/TourSearch.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tsp/DirectedSearch.h"
#include "tsp/SequentialSearch.h"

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
    for (int k = 0; k < n_; ++k) t_[k] = pos_[k] = k;
}

void TourSearch::Load(const Cycle& cycle, bool lookEverywhere) {
    t_ = cycle;
    for (int k = 0; k < n_; ++k) pos_[t_[k]] = k;
    journal_.clear();
    keep_ = false;
    change_ = 0;
    queue_.clear();
    std::fill(queued_.begin(), queued_.end(), 0);
    if (lookEverywhere)
        for (int k = n_ - 1; k >= 0; --k) Mark(t_[k]);
}

double TourSearch::Cost() const {
    // From the depot, in CycleCost's order of additions: the same sum to the last bit.
    const int depot = pos_[0];
    double cost = D(t_[depot], t_[(depot + 1) % n_]);
    for (int k = 1; k + 1 < n_; ++k)
        cost = cost + D(t_[(depot + k) % n_], t_[(depot + k + 1) % n_]);
    return cost + D(t_[(depot + n_ - 1) % n_], t_[depot]);
}

void TourSearch::Checkpoint() {
    journal_.clear();
    keep_ = true;
    change_ = 0;
}

void TourSearch::Rollback() {
    for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) t_[it->first] = it->second;
    for (const auto& [k, city] : journal_) pos_[t_[k]] = k;
    for (const int city : queue_) queued_[city] = 0;
    queue_.clear();
    Checkpoint();
}

void TourSearch::Set(int k, int city) {
    if (keep_) journal_.emplace_back(k, t_[k]);
    t_[k] = city;
    pos_[city] = k;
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

void TourSearch::ReversePositions(int from, int length) {
    int i = from, j = (from + length - 1) % n_;
    for (int k = 0; k < length / 2; ++k) {
        const int x = t_[i], y = t_[j];
        Set(i, y);
        Set(j, x);
        i = i + 1 == n_ ? 0 : i + 1;
        j = j == 0 ? n_ - 1 : j - 1;
    }
}

void TourSearch::ReverseInPlace(int from, int to) {
    ReversePositions(pos_[from], (pos_[to] - pos_[from] + n_) % n_ + 1);
}

void TourSearch::Reverse(int from, int to) {
    const int length = (pos_[to] - pos_[from] + n_) % n_ + 1;
    if (2 * length > n_)  // turn the rest round instead: the same cycle
        ReversePositions((pos_[to] + 1) % n_, n_ - length);
    else
        ReversePositions(pos_[from], length);
}

void TourSearch::SwapAdjacent(int first, int last, int end) {
    const int i = pos_[first];
    const int x = (pos_[last] - i + n_) % n_ + 1;
    const int y = (pos_[end] - pos_[last] + n_) % n_;
    const int z = n_ - x - y;
    if (z == 0) return;  // two stretches that make the whole cycle: swapped, the same cycle
    // X Y Z, Z X Y and Y Z X are one cycle, and so are Y X Z, X Z Y and Z Y X: swap the cheapest
    // neighbouring pair.
    int start = i, a = x, b = y;
    if (y + z < a + b) start = (i + x) % n_, a = y, b = z;
    if (z + x < a + b) start = (i + x + y) % n_, a = z, b = x;
    buffer_.clear();
    for (int k = 0; k < b; ++k) buffer_.push_back(t_[(start + a + k) % n_]);
    for (int k = 0; k < a; ++k) buffer_.push_back(t_[(start + k) % n_]);
    for (int k = 0; k < a + b; ++k) Set((start + k) % n_, buffer_[k]);
}

void TourSearch::TwoOptMove(int t1, int t2, int /*t3*/, int t4) {
    if (Next(t1) == t2)
        Reverse(t2, t4);
    else
        Reverse(t4, t2);
}

void TourSearch::DoubleBridge(std::mt19937& rng) {
    if (n_ < 8) return;
    const unsigned longest = static_cast<unsigned>(std::min(kKickStretch, (n_ - 2) / 2));
    const int start = static_cast<int>(rng() % static_cast<unsigned>(n_));
    const int x = 1 + static_cast<int>(rng() % longest);
    const int y = 1 + static_cast<int>(rng() % longest);
    const int first = t_[start], last = t_[(start + x - 1) % n_],
              end = t_[(start + x + y - 1) % n_];
    const int before = Prev(first), second = Next(last), after = Next(end);
    // before first..last second..end after becomes before second..end first..last after.
    AddChange(D(before, second) + D(end, first) + D(last, after) - D(before, first) -
              D(last, second) - D(end, after));
    SwapAdjacent(first, last, end);
    for (const int city : {before, first, last, second, end, after}) Mark(city);
}

std::unique_ptr<TourSearch> MakeTourSearch(const CostMatrix& m,
                                           std::vector<std::vector<int>> candidates) {
    if (m.Symmetric()) return std::make_unique<SequentialSearch>(m, std::move(candidates));
    return std::make_unique<DirectedSearch>(m, std::move(candidates));
}

}  // namespace coordinator

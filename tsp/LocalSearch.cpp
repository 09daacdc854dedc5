#include "tsp/LocalSearch.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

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
        std::stable_sort(others.begin(), others.end(),
                         [&](int a, int b) { return key(a) < key(b); });
        others.resize(k);
        lists[i] = std::move(others);
    }
    return lists;
}

LocalSearch::LocalSearch(const CostMatrix& m, std::vector<std::vector<int>> candidates)
    : m_(m), n_(m.Size()), cand_(std::move(candidates)), t_(n_), pos_(n_), queued_(n_, 0) {
    double largest = 0;
    for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j) largest = std::max(largest, std::fabs(m(i, j)));
    // Gains below this are rounding: taking them could cycle.
    eps_ = 1e-9 * std::max(1.0, largest);
}

void LocalSearch::Place(const std::vector<int>& order) {
    t_ = order;
    for (int k = 0; k < n_; ++k) pos_[t_[k]] = k;
}

void LocalSearch::Load(const Cycle& cycle, bool lookEverywhere) {
    Place(cycle);
    queue_.clear();
    std::fill(queued_.begin(), queued_.end(), 0);
    if (lookEverywhere)
        for (int k = n_ - 1; k >= 0; --k) Mark(t_[k]);
}

void LocalSearch::Mark(int city) {
    if (queued_[city]) return;
    queued_[city] = 1;
    queue_.push_back(city);
}

void LocalSearch::Optimise() {
    // A safety net against rounding cycles: far more moves than any descent on these sizes takes.
    long budget = 200L * n_ * n_;
    while (!queue_.empty() && budget-- > 0) {
        const int a = queue_.back();
        queue_.pop_back();
        queued_[a] = 0;
        if (Improve(a)) Mark(a);
    }
}

bool LocalSearch::Improve(int a) { return TwoOpt(a, true) || TwoOpt(a, false) || OrOpt(a); }

void LocalSearch::Reverse(int from, int to) {
    int i = pos_[from], j = pos_[to];
    int length = (j - i + n_) % n_ + 1;
    if (2 * length > n_) {  // turn the rest round instead: the same cycle
        const int a = i;
        i = (j + 1) % n_;
        j = (a + n_ - 1) % n_;
        length = n_ - length;
    }
    for (int k = 0; k < length / 2; ++k) {
        const int x = t_[i], y = t_[j];
        t_[i] = y;
        pos_[y] = i;
        t_[j] = x;
        pos_[x] = j;
        i = (i + 1) % n_;
        j = (j + n_ - 1) % n_;
    }
}

// Edges (a, b) and (c, d), b following a and d following c in the same direction, become (a, c)
// and (b, d).
bool LocalSearch::TwoOpt(int a, bool forward) {
    const int b = forward ? Next(a) : Prev(a);
    const double ab = D(a, b);
    for (const int c : cand_[a]) {
        const double ac = D(a, c);
        if (ac >= ab - eps_) break;
        const int d = forward ? Next(c) : Prev(c);
        if (c == b || d == a) continue;
        const double delta = ac + D(b, d) - ab - D(c, d);
        if (delta >= -eps_) continue;
        if (forward)
            Reverse(b, c);
        else
            Reverse(c, b);
        Mark(a), Mark(b), Mark(c), Mark(d);
        return true;
    }
    return false;
}

// The run of up to three cities starting at a (either way along the tour) leaves its place and
// goes between a candidate neighbour c of a and the city on either side of c, in the orientation
// that puts a next to c.
bool LocalSearch::OrOpt(int a) {
    for (int length = 1; length <= 3; ++length) {
        for (const bool forward : {true, false}) {
            if (length == 1 && !forward) continue;
            // The run a .. e, walking forward or backward from a; p before it, q after it.
            std::vector<int> run{a};
            for (int k = 1; k < length; ++k)
                run.push_back(forward ? Next(run.back()) : Prev(run.back()));
            const int e = run.back();
            const int p = forward ? Prev(a) : Next(a);
            const int q = forward ? Next(e) : Prev(e);
            if (p == e || q == a || p == q) continue;
            const double removed = D(p, a) + D(e, q) - D(p, q);
            for (const int c : cand_[a]) {
                if (D(a, c) >= removed - eps_) break;
                if (std::find(run.begin(), run.end(), c) != run.end()) continue;
                for (const int g : {Next(c), Prev(c)}) {
                    if (std::find(run.begin(), run.end(), g) != run.end()) continue;
                    const double delta = D(a, c) + D(e, g) - D(c, g) - removed;
                    if (delta >= -eps_) continue;
                    // Rebuild: the tour without the run, then the run between c and g.
                    std::vector<int> order;
                    order.reserve(n_);
                    std::vector<char> inRun(n_, 0);
                    for (const int r : run) inRun[r] = 1;
                    for (int k = 0; k < n_; ++k)
                        if (!inRun[t_[k]]) order.push_back(t_[k]);
                    const int at =
                        static_cast<int>(std::find(order.begin(), order.end(), c) - order.begin());
                    const int m = static_cast<int>(order.size());
                    const bool gAfter = order[(at + 1) % m] == g;
                    // Going forward through order: c then the run starting at a, then g; or g, the
                    // run ending at a, then c.
                    std::vector<int> inserted(run);
                    if (!gAfter) std::reverse(inserted.begin(), inserted.end());
                    order.insert(order.begin() + (gAfter ? at + 1 : at), inserted.begin(),
                                 inserted.end());
                    Place(order);
                    Mark(p), Mark(q), Mark(c), Mark(g), Mark(a), Mark(e);
                    return true;
                }
            }
        }
    }
    return false;
}

void LocalSearch::DoubleBridge(std::mt19937& rng) {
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

}  // namespace coordinator

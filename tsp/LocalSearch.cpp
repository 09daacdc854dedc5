#include "tsp/LocalSearch.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace coordinator {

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

}  // namespace coordinator

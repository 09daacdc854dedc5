#include "tsp/LocalSearch.h"

#include <algorithm>

namespace coordinator {

bool LocalSearch::Improve(int a) { return TwoOpt(a, true) || TwoOpt(a, false) || OrOpt(a); }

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
        AddChange(delta);
        Mark(a), Mark(b), Mark(c), Mark(d);
        return true;
    }
    return false;
}

// The run of up to three cities starting at a (either way along the tour) leaves its place and
// goes between a candidate neighbour c of a and the city on either side of c, in the orientation
// that puts a next to c. The rest of the tour keeps its direction.
bool LocalSearch::OrOpt(int a) {
    for (int length = 1; length <= 3; ++length) {
        for (const bool forward : {true, false}) {
            if (length == 1 && !forward) continue;
            // The run a .. e, walking forward or backward from a; p before it, q after it.
            int run[3] = {a, a, a};
            for (int k = 1; k < length; ++k) run[k] = forward ? Next(run[k - 1]) : Prev(run[k - 1]);
            const auto inRun = [&](int city) {
                return std::find(run, run + length, city) != run + length;
            };
            const int e = run[length - 1];
            const int p = forward ? Prev(a) : Next(a);
            const int q = forward ? Next(e) : Prev(e);
            if (p == e || q == a || p == q) continue;
            const double removed = D(p, a) + D(e, q) - D(p, q);
            for (const int c : cand_[a]) {
                if (D(a, c) >= removed - eps_) break;
                if (inRun(c)) continue;
                for (const int g : {Next(c), Prev(c)}) {
                    if (inRun(g)) continue;
                    const double delta = D(a, c) + D(e, g) - D(c, g) - removed;
                    if (delta >= -eps_) continue;
                    // The run, as it lies forward, swaps places with the stretch from q to the
                    // gap, then turns round if a is not yet beside c.
                    const int first = forward ? a : e, last = forward ? e : a;
                    const int u = Next(c) == g ? c : g;  // the gap is u, Next(u)
                    SwapAdjacent(first, last, u);
                    if ((u == c) != (first == a)) ReverseInPlace(first, last);
                    AddChange(delta);
                    Mark(p), Mark(q), Mark(c), Mark(g), Mark(a), Mark(e);
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace coordinator

#include "tsp/DirectedSearch.h"

namespace coordinator {

// Legs a -> a', b -> b', c -> c' (in this order along the tour from a) become a -> b', c -> a'
// and b -> c'. Sequentially: the new leg from a goes to a candidate b' of a, cutting b -> b'; the
// new leg from b goes to a candidate c' of b further on, cutting c -> c'; c -> a' closes. Each
// partial sum must gain, as in Lin and Kernighan's search.
bool DirectedSearch::Improve(int a) {
    const int a1 = Next(a);
    const double aa1 = D(a, a1);
    const auto along = [&](int city) { return (pos_[city] - pos_[a] + n_) % n_; };
    for (const int b1 : cand_[a]) {
        const double g1 = aa1 - D(a, b1);
        if (g1 <= eps_) break;
        const int fromA = along(b1);
        if (fromA < 2) continue;  // b1 must come after a': b = Prev(b1) is a' or later
        const int b = Prev(b1);
        const double g1b = g1 + D(b, b1);
        for (const int c1 : cand_[b]) {
            const double g2 = g1b - D(b, c1);
            if (g2 <= eps_) break;
            // c' after b' (a itself closing the tour counts as the last place).
            const int fromA1 = c1 == a ? n_ : along(c1);
            if (fromA1 <= fromA) continue;
            const int c = Prev(c1);
            const double delta = D(c, a1) - D(c, c1) - g2;
            if (delta >= -eps_) continue;
            SwapAdjacent(a1, b, c);  // [a' .. b] and [b' .. c] change places
            AddChange(delta);
            Mark(a), Mark(a1), Mark(b), Mark(b1), Mark(c), Mark(c1);
            return true;
        }
    }
    return false;
}

}  // namespace coordinator

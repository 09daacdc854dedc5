#include "tsp/SequentialSearch.h"

#include <algorithm>

namespace coordinator {

bool SequentialSearch::Improve(int a) {
    return ThreeOpt(a, true) || ThreeOpt(a, false) || OrOpt(a);
}

bool SequentialSearch::ThreeOpt(int t1, bool forward) {
    // The tour as walked in the direction that puts t2 after t1.
    const auto succ = [&](int c) { return forward ? Next(c) : Prev(c); };
    const auto pred = [&](int c) { return forward ? Prev(c) : Next(c); };
    const auto between = [&](int a, int b, int c) {
        return forward ? Between(a, b, c) : Between(c, b, a);
    };
    const int t2 = succ(t1);
    const double g0 = D(t1, t2);
    const std::vector<int>& thirds = cand_[t2];
    const int firstBreadth = std::min<int>(breadth_.first, static_cast<int>(thirds.size()));
    for (int i3 = 0; i3 < firstBreadth; ++i3) {
        const int t3 = thirds[i3];
        if (t3 == t1 || t3 == succ(t2)) continue;  // an edge of the tour
        const double g1 = g0 - D(t2, t3);
        if (g1 <= eps_) continue;
        for (const bool closes : {true, false}) {
            // t4 before t3: the path t4 .. t2 t3 .. t1 is a tour once (t4, t1) closes it. t4
            // after t3: t2 .. t3 is a cycle of its own and must be opened again.
            const int t4 = closes ? pred(t3) : succ(t3);
            const double g2 = g1 + D(t3, t4);
            if (closes && g2 - D(t4, t1) > eps_) {
                AddChange(D(t4, t1) - g2);
                TwoOptMove(t1, t2, t3, t4);
                Mark(t1), Mark(t2), Mark(t3), Mark(t4);
                return true;
            }
            const std::vector<int>& fifths = cand_[t4];
            const int secondBreadth =
                std::min<int>(breadth_.second, static_cast<int>(fifths.size()));
            for (int i5 = 0; i5 < secondBreadth; ++i5) {
                const int t5 = fifths[i5];
                if (t5 == t3 || t5 == t1 || t5 == succ(t4) || t5 == pred(t4)) continue;
                const double g3 = g2 - D(t4, t5);
                if (g3 <= eps_) continue;
                if (closes) {
                    // Along the path from t4 to t1, t6 comes just before t5: cutting it leaves
                    // the path t6 .. t4 t5 .. t1.
                    const int t6 = between(t2, t5, t4) ? succ(t5) : pred(t5);
                    const double gain = g3 + D(t5, t6) - D(t6, t1);
                    if (gain <= eps_) continue;
                    AddChange(-gain);
                    TwoOptMove(t1, t2, t3, t4);
                    TwoOptMove(t1, t4, t5, t6);
                    Mark(t1), Mark(t2), Mark(t3), Mark(t4), Mark(t5), Mark(t6);
                    return true;
                }
                if (!between(t2, t5, t3)) continue;  // t5 must lie on the cycle t2 .. t3
                for (const bool after : {true, false}) {
                    if (t5 == (after ? t3 : t2)) continue;  // its neighbour there is t2 or t3
                    const int t6 = after ? succ(t5) : pred(t5);
                    const double gain = g3 + D(t5, t6) - D(t6, t1);
                    if (gain <= eps_) continue;
                    AddChange(-gain);
                    MoveStretch(forward, after, t1, t2, t3, t4, t5, t6);
                    Mark(t1), Mark(t2), Mark(t3), Mark(t4), Mark(t5), Mark(t6);
                    return true;
                }
            }
        }
    }
    return false;
}

// Walking the tour as `forward` says, it is A1 A2 B with A1 A2 = t2 .. t3 and B = t4 .. t1. With
// t6 after t5 (A1 = t2 .. t5, A2 = t6 .. t3) it becomes A2 A1 B: two stretches swap. With t6
// before t5 (A1 = t2 .. t6, A2 = t5 .. t3) it becomes A1' A2' B, each turned round in its place,
// which is also A2 A1 B' read the other way: whichever turns fewer cities.
void SequentialSearch::MoveStretch(bool forward, bool after, int t1, int t2, int t3, int t4, int t5,
                                   int t6) {
    // The stretch walked from x to y, as it lies forward in the array.
    const auto first = [&](int x, int y) { return forward ? x : y; };
    const auto last = [&](int x, int y) { return forward ? y : x; };
    // Swaps the neighbouring stretches x0 .. x1 and y0 .. y1 (as walked), which follow each other.
    const auto swap = [&](int x0, int x1, int y0, int y1) {
        if (forward)
            SwapAdjacent(x0, x1, y1);
        else
            SwapAdjacent(y1, y0, x0);
    };
    if (after) {
        swap(t2, t5, t6, t3);
        return;
    }
    const int walked = (pos_[last(t2, t3)] - pos_[first(t2, t3)] + n_) % n_ + 1;
    if (2 * walked <= n_) {
        ReverseInPlace(first(t2, t6), last(t2, t6));
        ReverseInPlace(first(t5, t3), last(t5, t3));
    } else {
        ReverseInPlace(first(t4, t1), last(t4, t1));
        swap(t2, t6, t5, t3);
    }
}

}  // namespace coordinator

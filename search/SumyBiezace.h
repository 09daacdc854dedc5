#pragma once

#include "problem/Odleglosc.h"

// The costs of the neighbours of one tour, each the running sum that
// updateCel forms for the neighbour's sequence, bit for bit: neighbour a
// shares the sum up to edge a - 1 with the tour; from its three new edges on,
// every term is added one at a time in tour order (a difference update would
// change the bits). O(n) a neighbour.
//
// s is the tour between two depots (s[0] = s[n] = 0, n + 1 entries), term and
// prefix room for n doubles, cost for n - 2. Inline, so that a caller with a
// constant n has the loops' bounds fixed.
inline void SumyBiezace(int n, const int* s, double* term, double* prefix, double* cost) {
    typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
    constexpr int kLanes = 8;
    const int edges = n, neighbours = n - 2;
    auto D = [n](int i, int j) { return Odleglosc[i * n + j]; };
    for (int k = 0; k < edges; ++k) term[k] = D(s[k], s[k + 1]);
    double r = term[0];
    prefix[0] = r;
    for (int k = 1; k < edges; ++k) prefix[k] = r = r + term[k];

    // Eight neighbours at a time, in four pairs of lanes; each lane adds the
    // same terms in the same order as the scalar sum.
    for (int a0 = 0; a0 < neighbours; a0 += kLanes) {
        double h[kLanes] = {};
        for (int i = 0; i < kLanes && a0 + i < neighbours; ++i) {
            const int a = a0 + i;
            const double xz = D(s[a], s[a + 2]), zy = D(s[a + 2], s[a + 1]),
                         yw = D(s[a + 1], s[a + 3]);
            double v = a == 0 ? xz : prefix[a - 1] + xz;
            v = v + zy;
            v = v + yw;
            h[i] = v;
        }
        // Lane i takes the old edges from a0 + i + 3 on: the first ones start
        // the lanes one by one, the rest go to all of them.
        const int all = a0 + kLanes + 2;
        for (int k = a0 + 3; k < all && k < edges; ++k)
            for (int i = 0; i <= k - a0 - 3; ++i) h[i] = h[i] + term[k];
        Pair v0 = {h[0], h[1]}, v1 = {h[2], h[3]}, v2 = {h[4], h[5]}, v3 = {h[6], h[7]};
        for (int k = all; k < edges; ++k) {
            const Pair t = {term[k], term[k]};
            v0 = v0 + t;
            v1 = v1 + t;
            v2 = v2 + t;
            v3 = v3 + t;
        }
        const Pair* v[] = {&v0, &v1, &v2, &v3};
        for (int i = 0; i < kLanes && a0 + i < neighbours; ++i) cost[a0 + i] = (*v[i / 2])[i % 2];
    }
}

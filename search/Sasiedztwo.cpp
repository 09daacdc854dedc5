#include "search/Sasiedztwo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "problem/Odleglosc.h"
#include "search/Apart.h"

namespace {

// Two neighbours' running sums at once; each lane adds the same terms in the
// same order as the scalar sum, so the bits are those of the scalar sum.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
constexpr int kLanes = 8;

inline double D(int i, int j) { return Odleglosc[i * kCities + j]; }

constexpr uint64_t kAll = (uint64_t{1} << Perm::kNeighbours) - 1;

inline Pair Load(const double* c) {
    Pair v;
    std::memcpy(&v, c, sizeof v);
    return v;
}

inline Pair Min(Pair a, Pair b) { return a < b ? a : b; }
inline Pair Max(Pair a, Pair b) { return a > b ? a : b; }

inline void Store(double* c, Pair v) { std::memcpy(c, &v, sizeof v); }

// The first position in c at which value stands; it must stand somewhere.
inline int FirstOf(const double* c, double value) {
#if defined(__SSE2__)
    const __m128d v = _mm_set1_pd(value);
    for (int i = 0;; i += 2) {
        const int m = _mm_movemask_pd(_mm_cmpeq_pd(_mm_loadu_pd(c + i), v));
        if (m != 0) return i + __builtin_ctz(static_cast<unsigned>(m));
    }
#else
    int a = 0;
    while (!(c[a] == value)) ++a;
    return a;
#endif
}

// The least of 48 finite values, and the least of the others: the second
// value in order, which equals the first when the least stands twice. Four
// chains of two lanes each keep their own two least; the two least overall
// are among those.
void TwoLeast(const double* c, double& first, double& second) {
    const Pair huge = {HUGE_VAL, HUGE_VAL};
    Pair lo0 = huge, lo1 = huge, lo2 = huge, lo3 = huge;
    Pair hi0 = huge, hi1 = huge, hi2 = huge, hi3 = huge;
    for (int i = 0; i < Perm::kNeighbours + 2; i += 8) {
        const Pair x0 = Load(c + i), x1 = Load(c + i + 2), x2 = Load(c + i + 4),
                   x3 = Load(c + i + 6);
        hi0 = Min(hi0, Max(lo0, x0));
        hi1 = Min(hi1, Max(lo1, x1));
        hi2 = Min(hi2, Max(lo2, x2));
        hi3 = Min(hi3, Max(lo3, x3));
        lo0 = Min(lo0, x0);
        lo1 = Min(lo1, x1);
        lo2 = Min(lo2, x2);
        lo3 = Min(lo3, x3);
    }
    // Two chains' two least together: the least of the two least, and the
    // least of the seconds and the greater of the two least.
    auto merge = [](Pair& lo, Pair& hi, Pair lo2, Pair hi2) {
        hi = Min(Min(hi, hi2), Max(lo, lo2));
        lo = Min(lo, lo2);
    };
    merge(lo0, hi0, lo1, hi1);
    merge(lo2, hi2, lo3, hi3);
    merge(lo0, hi0, lo2, hi2);
    first = std::min(lo0[0], lo0[1]);
    second = std::min(std::min(hi0[0], hi0[1]), std::max(lo0[0], lo0[1]));
}

}  // namespace

Sasiedztwo::Sasiedztwo()
    : calkowita(false),
      symetria(false),
      skonczone(false),
      s(),
      term(),
      prefix(),
      znane(false),
      e(),
      f(),
      g(),
      ostatnie(),
      cost() {
    cost[kN] = cost[kN + 1] = HUGE_VAL;
    badajMacierz();
}

void Sasiedztwo::badajMacierz() {
    // Sums of whole numbers below 2^53 are exact in any order, so a cost may
    // then be updated by difference: the difference passes through at most
    // 48 + 6 edges' worth, hence 64 x the largest entry. A -0.0 entry would
    // make the sign of a zero sum depend on the order; it counts as not whole.
    bool whole = true, symmetric = true, finite = true;
    double largest = 0;
    for (int i = 0; i < kCities; ++i)
        for (int j = 0; j < kCities; ++j) {
            const double x = Odleglosc[i * kCities + j];
            finite &= std::isfinite(x);
            whole &= x == std::trunc(x) && !(x == 0 && std::signbit(x));
            symmetric &= x == Odleglosc[j * kCities + i];
            largest = std::max(largest, std::fabs(x));
        }
    calkowita = finite && whole && largest < 0x1p47;
    znane = false;
    symetria = symmetric;
    skonczone = finite && largest < 0x1p52;
}

void Sasiedztwo::ocen(const Perm& p) {
    if (calkowita) {
        krawedzie(p.getBytes());
        ocenRoznicowo(p.getCel());
        return;
    }
    s[0] = 0;
    std::memcpy(s + 1, p.getCities().begin(), Perm::kLength * sizeof(int));
    s[kEdges] = 0;
    ocenDokladnie();
}

inline void Sasiedztwo::krawedz(const uint8_t* t, int k) {
    // t runs a city past the depot, so that edge 47 has pairs too (unused).
    e[k] = D(t[k], t[k + 1]);
    f[k] = D(t[k], t[k + 2]);
    if (!symetria) g[k] = D(t[k + 2], t[k + 1]);
}

void Sasiedztwo::krawedzie(const uint8_t* bytes) {
    // The tour between two depots, as in s: t[k] = s[k].
    uint8_t t[kEdges + 2];
    t[0] = t[kEdges + 1] = 0;
    std::memcpy(t + 1, bytes, Perm::kBytes);
    const uint64_t apart = znane ? Apart(bytes, ostatnie) : ~uint64_t{0};
    if (MoreThan(apart, kFewChanges)) {
        for (int k = 0; k < kEdges; ++k) krawedz(t, k);
    } else {
        // City i of the sequence is s[i + 1]: it ends edge i, starts edge
        // i + 1, and is skipped over by the pairs i - 1 .. i + 1.
        const uint64_t edges = (apart | apart >> 1 | apart << 1) & ((uint64_t{1} << kEdges) - 1);
        for (uint64_t rest = edges; rest != 0; rest &= rest - 1) krawedz(t, __builtin_ctzll(rest));
    }
    std::memcpy(ostatnie, bytes, Perm::kBytes);
    znane = true;
}

void Sasiedztwo::ocenRoznicowo(double cel) {
    // With x, y, z, w = s[a .. a + 3], the edges x-y, y-z, z-w of the tour
    // become x-z, z-y, y-w; over a symmetric matrix z-y is y-z again. The
    // terms are those of one neighbour after another, summed in the same
    // order, so the loop may run over several neighbours at once.
    const Pair c = {cel, cel};
    if (symetria) {
        for (int a = 0; a < kN; a += 2)
            Store(cost + a,
                  (c - (Load(e + a) + Load(e + a + 2))) + (Load(f + a) + Load(f + a + 1)));
    } else {
        for (int a = 0; a < kN; a += 2)
            Store(cost + a, (c - (Load(e + a) + Load(e + a + 1) + Load(e + a + 2))) +
                                (Load(f + a) + Load(g + a) + Load(f + a + 1)));
    }
}

void Sasiedztwo::ocenDokladnie() {
    // Neighbour a shares the running sum up to edge a - 1 with the tour; from
    // its three new edges on, every term is added one at a time in tour order,
    // as updateCel does: a difference update would change the bits.
    for (int k = 0; k < kEdges; ++k) term[k] = D(s[k], s[k + 1]);
    double r = term[0];
    prefix[0] = r;
    for (int k = 1; k < kEdges; ++k) prefix[k] = r = r + term[k];

    // Eight neighbours at a time, in four pairs of lanes.
    for (int a0 = 0; a0 < kN; a0 += kLanes) {
        double h[kLanes] = {};
        for (int i = 0; i < kLanes && a0 + i < kN; ++i) {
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
        for (int k = a0 + 3; k < all && k < kEdges; ++k)
            for (int i = 0; i <= k - a0 - 3; ++i) h[i] = h[i] + term[k];
        Pair v0 = {h[0], h[1]}, v1 = {h[2], h[3]}, v2 = {h[4], h[5]}, v3 = {h[6], h[7]};
        for (int k = all; k < kEdges; ++k) {
            const Pair t = {term[k], term[k]};
            v0 = v0 + t;
            v1 = v1 + t;
            v2 = v2 + t;
            v3 = v3 + t;
        }
        const Pair* v[] = {&v0, &v1, &v2, &v3};
        for (int i = 0; i < kLanes && a0 + i < kN; ++i) cost[a0 + i] = (*v[i / 2])[i % 2];
    }
}

inline Sasiedztwo::Zbior Sasiedztwo::trafia(const Perm& t, const uint8_t* c, int parity) const {
    // Without branches: the parities are as good as random, and a missed
    // prediction costs more than the comparison it would save.
    const uint8_t* b = t.getBytes();
    const uint64_t apart = Apart(b, c);
    // Position 46 at most, so that the reads below stay in the tours.
    const int a = __builtin_ctzll(apart | uint64_t{1} << kN);
    const bool swapped = (t.parity() != parity) & (apart == uint64_t{3} << a) & (b[a] == c[a + 1]) &
                         (b[a + 1] == c[a]);
    // Tour equality: costs more than 0.1 apart settle it; equal sequences
    // have equal costs, so this never strikes a tour less.
    const bool near = !(std::fabs(cost[a] - t.getCel()) > 0.1);
    return static_cast<Zbior>(swapped & near) << a;
}

Sasiedztwo::Zbior Sasiedztwo::dopuszczalne(const Perm& p, const Tabu& tabu) const {
    // A neighbour is a swap away from p, so its parity is the other one; and
    // a tabu tour that is neighbour a strikes only that one neighbour.
    const uint8_t* c = p.getBytes();
    const int parity = p.parity();
    Zbior struck = 0;
    const Perm* tours = tabu.inStorage();
    uint64_t sloty = 0;
    if (tabu.dwieRoznice(c, sloty)) {
        // Only a tour that differs at two positions can be a swap away.
        for (; sloty != 0; sloty &= sloty - 1)
            struck |= trafia(tours[__builtin_ctzll(sloty)], c, parity);
    } else {
        for (int i = 0, n = tabu.getCount(); i < n; ++i) struck |= trafia(tours[i], c, parity);
    }
    return kAll & ~struck;
}

bool Sasiedztwo::najtanszy(Zbior dop, int& wybor, double& drugi) {
    if (!skonczone) {
        // Costs may be NaN or infinite: one neighbour after another.
        wybor = __builtin_ctzll(dop);
        double first = cost[wybor];
        drugi = HUGE_VAL;
        bool ordered = first == first;
        for (Zbior rest = dop & (dop - 1); rest != 0; rest &= rest - 1) {
            const int a = __builtin_ctzll(rest);
            const double c = cost[a];
            ordered &= c == c;
            drugi = std::min(drugi, std::max(first, c));
            wybor = c < first ? a : wybor;
            first = std::min(first, c);
        }
        return ordered;
    }
    // Finite costs: the struck neighbours priced out for a moment, then the
    // least value, its first position, and the least value elsewhere.
    int struck[kN], n = 0;
    double kept[kN];
    for (Zbior rest = kAll & ~dop; rest != 0; rest &= rest - 1) {
        struck[n] = __builtin_ctzll(rest);
        kept[n] = cost[struck[n]];
        cost[struck[n++]] = HUGE_VAL;
    }
    double first = 0;
    TwoLeast(cost, first, drugi);
    wybor = FirstOf(cost, first);
    while (n-- > 0) cost[struck[n]] = kept[n];
    return true;
}

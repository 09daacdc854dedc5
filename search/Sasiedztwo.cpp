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
#include "search/Macierz.h"
#include "search/NajtanszyPoKolei.h"
#include "search/SumyBiezace.h"

namespace {

// Two neighbours' running sums at once; each lane adds the same terms in the
// same order as the scalar sum, so the bits are those of the scalar sum.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));

// The matrix at the tuned path's size.
inline double D(int i, int j) { return Odleglosc[i * (Perm::kLength + 1) + j]; }

constexpr uint64_t kAll = (uint64_t{1} << Perm::kNeighbours) - 1;

inline Pair Min(Pair a, Pair b) { return a < b ? a : b; }
inline Pair Max(Pair a, Pair b) {
#if defined(__SSE2__)
    // MAXPD is a > b ? a : b, as written below; the compiler does not see it.
    return _mm_max_pd(a, b);
#else
    return a > b ? a : b;
#endif
}

// Four lanes: processors with AVX2 take them in one instruction, the others
// in two; the program picks its version of each such function when it starts.
// Lanes add, subtract and compare as the scalar operations do, so the bits
// are the same either way. The vectors are read and written through memcpy
// in place, never passed to or returned from a function: their passing
// differs with and without AVX.
typedef double Quad __attribute__((vector_size(4 * sizeof(double))));

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer instruments the resolver that picks a version, which runs
// before it is ready: one version under it.
#define TABU48_WIDE
#else
#define TABU48_WIDE __attribute__((target_clones("avx2", "default")))
#endif

// For four neighbours at a time, from four bits of a set: -inf in the lanes
// of the neighbours in the set, +inf in the others. The greater of that and
// a cost is the cost itself, bit for bit, or +inf: a neighbour priced out.
struct Penalties {
    double lanes[16][4];
    constexpr Penalties() : lanes() {
        for (int bits = 0; bits < 16; ++bits)
            for (int i = 0; i < 4; ++i) lanes[bits][i] = (bits >> i & 1) ? -HUGE_VAL : HUGE_VAL;
    }
};
alignas(32) constexpr Penalties kPenalties;

// Over the neighbours in dop, whose costs are finite: the least cost, the
// first neighbour that has it, and the least cost among the others (the
// second value in order, equal to the first when the least stands twice;
// HUGE_VAL when dop holds one neighbour). The others are priced out lane by
// lane rather than one by one: how many a tabu list strikes varies from step
// to step, and so would a loop's length. Four chains of four lanes each keep
// their own two least; the two least overall are among those. Two sets of two
// least merge into the least of the least, and the least of the seconds and
// the greater of the least. The vectors stay inside (see TABU48_WIDE).
TABU48_WIDE void TwoLeast(const double* c, uint64_t dop, double& first, double& second, int& at) {
    static_assert(Perm::kNeighbours + 2 == 48, "three turns of four chains of four lanes");
#define TABU48_MIN(a, b) ((a) < (b) ? (a) : (b))
#define TABU48_MAX(a, b) ((a) > (b) ? (a) : (b))
    constexpr int kQuads = (Perm::kNeighbours + 2) / 4;
    Quad x[kQuads];
#pragma GCC unroll 12
    for (int k = 0; k < kQuads; ++k) {
        Quad cost, penalty;
        std::memcpy(&cost, c + 4 * k, sizeof cost);
        std::memcpy(&penalty, kPenalties.lanes[dop >> 4 * k & 15], sizeof penalty);
        x[k] = TABU48_MAX(penalty, cost);
    }
    // The first turn sets the least of each chain, the second its second
    // least (the lesser of a value and +inf is the value).
    Quad lo0 = x[0], lo1 = x[1], lo2 = x[2], lo3 = x[3];
    Quad hi0 = TABU48_MAX(lo0, x[4]), hi1 = TABU48_MAX(lo1, x[5]);
    Quad hi2 = TABU48_MAX(lo2, x[6]), hi3 = TABU48_MAX(lo3, x[7]);
    lo0 = TABU48_MIN(lo0, x[4]);
    lo1 = TABU48_MIN(lo1, x[5]);
    lo2 = TABU48_MIN(lo2, x[6]);
    lo3 = TABU48_MIN(lo3, x[7]);
    hi0 = TABU48_MIN(hi0, TABU48_MAX(lo0, x[8]));
    hi1 = TABU48_MIN(hi1, TABU48_MAX(lo1, x[9]));
    hi2 = TABU48_MIN(hi2, TABU48_MAX(lo2, x[10]));
    hi3 = TABU48_MIN(hi3, TABU48_MAX(lo3, x[11]));
    lo0 = TABU48_MIN(lo0, x[8]);
    lo1 = TABU48_MIN(lo1, x[9]);
    lo2 = TABU48_MIN(lo2, x[10]);
    lo3 = TABU48_MIN(lo3, x[11]);
    hi0 = TABU48_MIN(TABU48_MIN(hi0, hi1), TABU48_MAX(lo0, lo1));
    lo0 = TABU48_MIN(lo0, lo1);
    hi2 = TABU48_MIN(TABU48_MIN(hi2, hi3), TABU48_MAX(lo2, lo3));
    lo2 = TABU48_MIN(lo2, lo3);
    hi0 = TABU48_MIN(TABU48_MIN(hi0, hi2), TABU48_MAX(lo0, lo2));
    lo0 = TABU48_MIN(lo0, lo2);
    Pair lo = {lo0[0], lo0[1]}, hi = {hi0[0], hi0[1]};
    const Pair lo4 = {lo0[2], lo0[3]}, hi4 = {hi0[2], hi0[3]};
    hi = Min(Min(hi, hi4), Max(lo, lo4));
    lo = Min(lo, lo4);
    first = std::min(lo[0], lo[1]);
    second = std::min(std::min(hi[0], hi[1]), std::max(lo[0], lo[1]));

    // The first position of the least: the lowest of the bits that mark the
    // lanes holding it, or-ed together as a tree.
    typedef int64_t Bits __attribute__((vector_size(4 * sizeof(int64_t))));
    const Quad least = {first, first, first, first};
    const Bits lanes = {1, 2, 4, 8};
    Bits marks[kQuads];
#pragma GCC unroll 12
    for (int k = 0; k < kQuads; ++k) marks[k] = (x[k] == least) & (lanes << 4 * k);
#pragma GCC unroll 6
    for (int k = 0; k < kQuads / 2; ++k) marks[k] |= marks[k + kQuads / 2];
#pragma GCC unroll 3
    for (int k = 0; k < kQuads / 4; ++k) marks[k] |= marks[k + kQuads / 4];
    const Bits all = marks[0] | marks[1] | marks[2];
    at = __builtin_ctzll(static_cast<uint64_t>(all[0] | all[1] | all[2] | all[3]));
#undef TABU48_MIN
#undef TABU48_MAX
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
    const Macierz m = Macierz::Zbadaj();
    calkowita = m.calkowita;
    znane = false;
    symetria = m.symetria;
    skonczone = m.skonczone;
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
    if (MoreThan<kFewChanges>(apart)) {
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

namespace {

#define TABU48_LOAD(v, p) std::memcpy(&(v), (p), sizeof(v))

// Neighbour costs by difference (see ocenRoznicowo): 44 four at a time, the
// last two as a pair.
TABU48_WIDE void CostsSymmetric(const double* e, const double* f, double cel, double* cost) {
    const Quad c = {cel, cel, cel, cel};
#pragma GCC unroll 11
    for (int a = 0; a < 44; a += 4) {
        Quad e0, e2, f0, f1;
        TABU48_LOAD(e0, e + a);
        TABU48_LOAD(e2, e + a + 2);
        TABU48_LOAD(f0, f + a);
        TABU48_LOAD(f1, f + a + 1);
        const Quad v = (c - (e0 + e2)) + (f0 + f1);
        std::memcpy(cost + a, &v, sizeof v);
    }
    const Pair p = {cel, cel};
    Pair e0, e2, f0, f1;
    TABU48_LOAD(e0, e + 44);
    TABU48_LOAD(e2, e + 46);
    TABU48_LOAD(f0, f + 44);
    TABU48_LOAD(f1, f + 45);
    const Pair v = (p - (e0 + e2)) + (f0 + f1);
    std::memcpy(cost + 44, &v, sizeof v);
}

TABU48_WIDE void CostsAsymmetric(const double* e, const double* f, const double* g, double cel,
                                 double* cost) {
    const Quad c = {cel, cel, cel, cel};
    for (int a = 0; a < 44; a += 4) {
        Quad e0, e1, e2, f0, g0, f1;
        TABU48_LOAD(e0, e + a);
        TABU48_LOAD(e1, e + a + 1);
        TABU48_LOAD(e2, e + a + 2);
        TABU48_LOAD(f0, f + a);
        TABU48_LOAD(g0, g + a);
        TABU48_LOAD(f1, f + a + 1);
        const Quad v = (c - (e0 + e1 + e2)) + (f0 + g0 + f1);
        std::memcpy(cost + a, &v, sizeof v);
    }
    const Pair p = {cel, cel};
    Pair e0, e1, e2, f0, g0, f1;
    TABU48_LOAD(e0, e + 44);
    TABU48_LOAD(e1, e + 45);
    TABU48_LOAD(e2, e + 46);
    TABU48_LOAD(f0, f + 44);
    TABU48_LOAD(g0, g + 44);
    TABU48_LOAD(f1, f + 45);
    const Pair v = (p - (e0 + e1 + e2)) + (f0 + g0 + f1);
    std::memcpy(cost + 44, &v, sizeof v);
}

#undef TABU48_LOAD

}  // namespace

void Sasiedztwo::ocenRoznicowo(double cel) {
    // With x, y, z, w = s[a .. a + 3], the edges x-y, y-z, z-w of the tour
    // become x-z, z-y, y-w; over a symmetric matrix z-y is y-z again. The
    // terms are those of one neighbour after another, summed in the same
    // order, so several neighbours may be summed at once.
    static_assert(kN == 46, "eleven turns of four and a pair");
    if (symetria)
        CostsSymmetric(e, f, cel, cost);
    else
        CostsAsymmetric(e, f, g, cel, cost);
}

void Sasiedztwo::ocenDokladnie() { SumyBiezace(kEdges, s, term, prefix, cost); }

// Every tour is a permutation of the same cities (tours received are checked
// before they are taken), so two tours that differ at exactly two positions
// hold the same two cities there, swapped: a tabu tour is neighbour a exactly
// when it differs from the tour at a and a + 1 alone. The cost test of tour
// equality is left out: equal sequences have equal costs, bit for bit, so it
// never spares a neighbour that the sequences strike.
Sasiedztwo::Zbior Sasiedztwo::dopuszczalne(const Perm& p, const Tabu& tabu) const {
    // A tabu tour that is neighbour a strikes only that one neighbour.
    const uint8_t* c = p.getBytes();
    Zbior struck = 0;
    const Perm* tours = tabu.inStorage();
    uint64_t sloty = 0;
    if (tabu.dwieRoznice(c, sloty)) {
        // Only a tour that differs at two positions can be a swap away; it is
        // when the two are next to each other. Without branches: which tours
        // match is as good as random.
        for (; sloty != 0; sloty &= sloty - 1) {
            const uint64_t apart = Apart(tours[__builtin_ctzll(sloty)].getBytes(), c);
            struck |= apart & apart >> 1;
        }
    } else {
        for (int i = 0, n = tabu.getCount(); i < n; ++i) {
            const uint64_t apart = Apart(tours[i].getBytes(), c);
            const int a = __builtin_ctzll(apart | uint64_t{1} << kN);
            struck |= static_cast<Zbior>(apart == uint64_t{3} << a) << a;
        }
    }
    return kAll & ~struck;
}

bool Sasiedztwo::najtanszy(Zbior dop, int& wybor, double& drugi) const {
    // Costs may be NaN or infinite: one neighbour after another.
    if (!skonczone) return NajtanszyPoKolei<Sasiedztwo>(dop, cost, wybor, drugi);
    // Finite costs: the least value, its first position, and the least
    // value elsewhere.
    double first = 0;
    TwoLeast(cost, dop, first, drugi, wybor);
    return true;
}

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

// The positions at which two sequences of Perm::kBytes bytes differ, as bits.
inline uint64_t Apart(const uint8_t* a, const uint8_t* b) {
    static_assert(Perm::kBytes == 48, "three blocks of 16 bytes");
#if defined(__SSE2__)
    auto same = [a, b](int k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        return static_cast<uint64_t>(
            static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))));
    };
    return ~(same(0) | same(16) << 16 | same(32) << 32) & ((uint64_t{1} << 48) - 1);
#else
    uint64_t apart = 0;
    for (int k = 0; k < Perm::kBytes; ++k) apart |= uint64_t{a[k] != b[k]} << k;
    return apart;
#endif
}

// The least of 48 finite values, in four chains of two lanes.
double Least(const double* c) {
    Pair m0 = Load(c), m1 = Load(c + 2), m2 = Load(c + 4), m3 = Load(c + 6);
    for (int i = 8; i < Perm::kNeighbours + 2; i += 8) {
        m0 = Min(Load(c + i), m0);
        m1 = Min(Load(c + i + 2), m1);
        m2 = Min(Load(c + i + 4), m2);
        m3 = Min(Load(c + i + 6), m3);
    }
    const Pair m = Min(Min(m0, m1), Min(m2, m3));
    return std::min(m[0], m[1]);
}

// Neighbour costs over a whole-number matrix, where every sum is exact: with
// x, y, z, w = s[a .. a + 3], the edges x-y, y-z, z-w of the tour become x-z,
// z-y, y-w; over a symmetric matrix z-y is y-z again. The cities, their rows
// and the old edges move along from one a to the next.
template <bool kSymmetric>
void RoznicowoPo(const int* s, double cel, double* cost) {
    const double* rx = Odleglosc;  // row of city x
    const double* ry = Odleglosc + s[1] * kCities;
    const double* rz = Odleglosc + s[2] * kCities;
    long y = s[1], z = s[2];
    double xy = rx[y], yz = ry[z];
    for (int a = 0; a < Perm::kNeighbours; ++a) {
        const long w = s[a + 3];
        const double zw = rz[w];
        if (kSymmetric)
            cost[a] = (cel - (xy + zw)) + (rx[z] + ry[w]);
        else
            cost[a] = (cel - (xy + yz + zw)) + (rx[z] + rz[y] + ry[w]);
        rx = ry;
        ry = rz;
        rz = Odleglosc + w * kCities;
        y = z;
        z = w;
        xy = yz;
        yz = zw;
    }
}

}  // namespace

Sasiedztwo::Sasiedztwo()
    : calkowita(false), symetria(false), skonczone(false), s(), term(), prefix(), cost() {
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
    symetria = symmetric;
    skonczone = finite && largest < 0x1p52;
}

void Sasiedztwo::ocen(const Perm& p) {
    s[0] = 0;
    std::memcpy(s + 1, p.getCities().begin(), Perm::kLength * sizeof(int));
    s[kEdges] = 0;
    if (calkowita)
        ocenRoznicowo(p.getCel());
    else
        ocenDokladnie();
}

void Sasiedztwo::ocenRoznicowo(double cel) {
    if (symetria)
        RoznicowoPo<true>(s, cel, cost);
    else
        RoznicowoPo<false>(s, cel, cost);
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

Sasiedztwo::Zbior Sasiedztwo::dopuszczalne(const Perm& p, const Tabu& tabu) const {
    // A neighbour is a swap away from p, so its parity is the other one; and
    // a tabu tour that is neighbour a strikes only that one neighbour.
    const uint8_t* c = p.getBytes();
    const int parity = p.parity();
    Zbior struck = 0;
    const Perm* tours = tabu.inStorage();
    for (int i = 0, n = tabu.getCount(); i < n; ++i) {
        const Perm& t = tours[i];
        if (t.parity() == parity) continue;
        const uint8_t* b = t.getBytes();
        const uint64_t apart = Apart(b, c);
        const int a = __builtin_ctzll(apart | uint64_t{1} << 63);
        if (apart != uint64_t{3} << a || b[a] != c[a + 1] || b[a + 1] != c[a]) continue;
        // Tour equality: costs more than 0.1 apart settle it; equal
        // sequences have equal costs, so this never strikes a tour less.
        if (!(std::fabs(cost[a] - t.getCel()) > 0.1)) struck |= Zbior{1} << a;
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
    const double first = Least(cost);
    int a = 0;
    while (!(cost[a] == first)) ++a;
    wybor = a;
    const double chosen = cost[a];
    cost[a] = HUGE_VAL;
    drugi = Least(cost);
    cost[a] = chosen;
    while (n-- > 0) cost[struck[n]] = kept[n];
    return true;
}

#include "search/SasiedztwoOgolne.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "problem/Odleglosc.h"
#include "search/Macierz.h"
#include "search/NajtanszyPoKolei.h"
#include "search/SumyBiezace.h"

namespace {

// Beyond this many changed positions the edges are taken afresh.
constexpr int kFewChanges = 8;
// Runs of equal entries are passed over this many at a time, by memcmp,
// which the C library does with the widest vectors the processor has.
constexpr int kBlock = 64;

// The positions at which a and b (n entries each) differ, up to the first
// `most`, into at; how many were found, `most` + 1 when there are more.
int Roznice(const int* a, const int* b, int n, int most, int* at) {
    int found = 0;
    int k0 = 0;
    for (; k0 + kBlock <= n; k0 += kBlock) {
        if (std::memcmp(a + k0, b + k0, kBlock * sizeof(int)) == 0) continue;
        for (int k = k0; k < k0 + kBlock; ++k)
            if (a[k] != b[k]) {
                if (found == most) return most + 1;
                at[found++] = k;
            }
    }
    for (int k = k0; k < n; ++k)
        if (a[k] != b[k]) {
            if (found == most) return most + 1;
            at[found++] = k;
        }
    return found;
}

// The least of c[from..to), +inf when empty; the costs are finite or +inf,
// so the order of the comparisons does not matter.
double Najmniejszy(const double* c, int from, int to) {
    double least = HUGE_VAL;
    int k = from;
#if defined(__SSE2__)
    __m128d m0 = _mm_set1_pd(HUGE_VAL), m1 = m0, m2 = m0, m3 = m0;
    for (; k + 8 <= to; k += 8) {
        m0 = _mm_min_pd(_mm_loadu_pd(c + k), m0);
        m1 = _mm_min_pd(_mm_loadu_pd(c + k + 2), m1);
        m2 = _mm_min_pd(_mm_loadu_pd(c + k + 4), m2);
        m3 = _mm_min_pd(_mm_loadu_pd(c + k + 6), m3);
    }
    const __m128d m = _mm_min_pd(_mm_min_pd(m0, m1), _mm_min_pd(m2, m3));
    least = std::min(_mm_cvtsd_f64(m), _mm_cvtsd_f64(_mm_unpackhi_pd(m, m)));
#endif
    for (; k < to; ++k) least = std::min(least, c[k]);
    return least;
}

}  // namespace

SasiedztwoOgolne::SasiedztwoOgolne()
    : n(0), calkowita(false), symetria(false), skonczone(false), znane(false) {
    badajMacierz();
}

void SasiedztwoOgolne::rozmiar(int cities) {
    n = cities;
    const size_t size = static_cast<size_t>(n);
    s.assign(size + 2, 0);
    e.assign(size, 0);
    f.assign(size, 0);
    g.assign(size, 0);
    term.assign(size, 0);
    prefix.assign(size, 0);
    cost.assign(size - 2, 0);
}

void SasiedztwoOgolne::badajMacierz() {
    const Macierz m = Macierz::Zbadaj();
    calkowita = m.calkowita;
    symetria = m.symetria;
    skonczone = m.skonczone;
    rozmiar(Cities());
    znane = false;
}

inline void SasiedztwoOgolne::krawedz(int k) {
    // s runs a city past the depot, so that the last edge has pairs too (unused).
    const double* d = Odleglosc;
    e[k] = d[s[k] * n + s[k + 1]];
    f[k] = d[s[k] * n + s[k + 2]];
    if (!symetria) g[k] = d[s[k + 2] * n + s[k + 1]];
}

void SasiedztwoOgolne::krawedzie(const Perm& p) {
    const int* c = p.getCities().begin();
    const int len = n - 1;
    // s holds the tour last evaluated: only what changed is copied.
    int changed[kFewChanges];
    const int many = znane ? Roznice(c, s.data() + 1, len, kFewChanges, changed) : kFewChanges + 1;
    if (many > kFewChanges) {
        std::copy(c, c + len, s.begin() + 1);
        for (int k = 0; k < n; ++k) krawedz(k);
    } else {
        for (int x = 0; x < many; ++x) s[static_cast<size_t>(changed[x] + 1)] = c[changed[x]];
        // City i of the sequence is s[i + 1]: it ends edge i, starts edge
        // i + 1, and is skipped over by the pairs i - 1 .. i + 1.
        int done = -1;
        for (int x = 0; x < many; ++x)
            for (int k = std::max(changed[x] - 1, done + 1); k <= changed[x] + 1 && k < n; ++k) {
                krawedz(k);
                done = k;
            }
    }
    znane = true;
}

void SasiedztwoOgolne::ocen(const Perm& p) {
    const int neighbours = n - 2;
    if (calkowita) {
        krawedzie(p);
        // With x, y, z, w = s[a .. a + 3], the edges x-y, y-z, z-w of the
        // tour become x-z, z-y, y-w; over a symmetric matrix z-y is y-z again.
        // Whole numbers within NajwiekszaDokladna: every sum is exact.
        const double cel = p.getCel();
        const double *ep = e.data(), *fp = f.data(), *gp = g.data();
        double* out = cost.data();
        if (symetria)
            for (int a = 0; a < neighbours; ++a)
                out[a] = (cel - (ep[a] + ep[a + 2])) + (fp[a] + fp[a + 1]);
        else
            for (int a = 0; a < neighbours; ++a)
                out[a] = (cel - (ep[a] + ep[a + 1] + ep[a + 2])) + (fp[a] + gp[a] + fp[a + 1]);
        return;
    }
    const wxArrayInt& c = p.getCities();
    std::copy(c.begin(), c.end(), s.begin() + 1);
    znane = false;
    SumyBiezace(n, s.data(), term.data(), prefix.data(), cost.data());
}

// Every tour is a permutation of the same cities (tours received are checked
// before they are taken), so two tours that differ at exactly two positions
// hold the same two cities there, swapped. The cost test of tour equality is
// left out: equal sequences have equal costs, bit for bit.
bool SasiedztwoOgolne::dopuszczalne(const Perm& p, const Tabu& tabu, Zbior& dop) {
    const int neighbours = n - 2;
    dop.assign(static_cast<size_t>((neighbours + 63) / 64), ~uint64_t{0});
    if (neighbours % 64 != 0) dop.back() = (uint64_t{1} << neighbours % 64) - 1;
    const wxArrayInt& c = p.getCities();
    const Perm* tours = tabu.inStorage();
    int left = neighbours;
    for (int i = 0, count = tabu.getCount(); i < count; ++i) {
        const wxArrayInt& t = tours[i].getCities();
        if (t.GetCount() != c.GetCount()) continue;
        int at[2];
        if (Roznice(t.begin(), c.begin(), n - 1, 2, at) != 2 || at[1] != at[0] + 1) continue;
        uint64_t& word = dop[static_cast<size_t>(at[0] / 64)];
        const uint64_t bit = uint64_t{1} << at[0] % 64;
        left -= (word & bit) != 0;
        word &= ~bit;
        if (skonczone) cost[static_cast<size_t>(at[0])] = HUGE_VAL;
    }
    return left > 0;
}

int SasiedztwoOgolne::pierwszy(const Zbior& dop) {
    for (size_t w = 0; w < dop.size(); ++w)
        if (dop[w] != 0) return static_cast<int>(w * 64) + __builtin_ctzll(dop[w]);
    return -1;
}

bool SasiedztwoOgolne::jeden(const Zbior& dop) {
    int members = 0;
    for (uint64_t word : dop) {
        members += word != 0;
        if ((word & (word - 1)) != 0) return false;
    }
    return members <= 1;
}

bool SasiedztwoOgolne::najtanszy(const Zbior& dop, int& wybor, double& drugi) const {
    if (skonczone) {
        // Every cost finite, the struck ones +inf: the least over all, its
        // first position, and the least over the rest. Lanes of independent
        // minima, for a chain of comparisons as long as the tour is slow.
        const double* c = cost.data();
        const int neighbours = n - 2;
        const double first = Najmniejszy(c, 0, neighbours);
        wybor = static_cast<int>(std::find(c, c + neighbours, first) - c);
        drugi = std::min(Najmniejszy(c, 0, wybor), Najmniejszy(c, wybor + 1, neighbours));
        return true;
    }
    return NajtanszyPoKolei<SasiedztwoOgolne>(dop, cost.data(), wybor, drugi);
}

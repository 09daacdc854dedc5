#include "search/Macierz.h"

#include <algorithm>
#include <cmath>

#include "problem/Odleglosc.h"

double NajwiekszaDokladna(int n) {
    int bits = 0;
    while ((1 << bits) < n + 6) ++bits;
    return std::ldexp(1.0, 53 - bits);
}

Macierz Macierz::Zbadaj() {
    // Sums of whole numbers below 2^53 are exact in any order. A -0.0 entry
    // would make the sign of a zero sum depend on the order; it counts as not
    // whole.
    const int n = Cities();
    bool whole = true, symmetric = true, finite = true;
    double largest = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = Odleglosc[i * n + j];
            finite &= std::isfinite(x);
            whole &= x == std::trunc(x) && !(x == 0 && std::signbit(x));
            symmetric &= x == Odleglosc[j * n + i];
            largest = std::max(largest, std::fabs(x));
        }
    Macierz m;
    m.calkowita = finite && whole && largest < NajwiekszaDokladna(n);
    m.symetria = symmetric;
    m.skonczone = finite && largest < 0x1p52;
    return m;
}

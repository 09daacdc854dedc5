#pragma once

// What the step's evaluation needs to know of the installed matrix
// (Odleglosc at Cities()), found by one look at every entry.
struct Macierz {
    // Every entry whole and small enough for every sum the evaluation by
    // difference forms to be exact (see NajwiekszaDokladna).
    bool calkowita = false;
    bool symetria = false;   // D(i, j) == D(j, i) throughout
    bool skonczone = false;  // every entry finite and below 2^52: so is every cost

    static Macierz Zbadaj();
};

// The bound on a whole-number matrix's largest entry below which costs may be
// updated by difference at n cities: a neighbour's cost passes through the
// tour's n edges and at most six more, so (n + 6) x the largest entry must
// stay below 2^53, where doubles hold every whole number. A power of two:
// 2^47 at 48 cities (54 edges' worth, rounded up to 64), 2^43 at 1,002.
double NajwiekszaDokladna(int n);

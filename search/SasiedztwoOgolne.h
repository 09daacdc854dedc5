#pragma once

#include <cstdint>
#include <vector>

#include "search/Perm.h"
#include "search/Tabu.h"

// The neighbourhood of one tour at any size N = Cities() (the general path of
// the step; 48 cities take Sasiedztwo unless a test says otherwise): the
// costs of the N - 2 neighbours, each bit for bit what updateCel gives the
// neighbour's sequence, and which of them a tabu list strikes, as
// Tabu::cenzuruj would. Neighbour a is the tour with positions a and a + 1
// swapped. The same contract as Sasiedztwo, with sets of any size.
//
// On a whole-number matrix (Macierz::calkowita) a neighbour costs O(1): the
// tour's edges are kept between steps and updated where the tour changed. On
// any other, each neighbour is its own running sum, O(N).
class SasiedztwoOgolne {
public:
    // A set of neighbours: bit a % 64 of word a / 64 stands for neighbour a;
    // the bits past the last neighbour are clear.
    typedef std::vector<uint64_t> Zbior;

    SasiedztwoOgolne();

    // Examines Odleglosc again, at its present size; needed only when it
    // changed since.
    void badajMacierz();
    bool roznicowo() const { return calkowita; }

    void ocen(const Perm& p);
    double koszt(int a) const { return cost[a]; }
    // The neighbours of p, the tour last evaluated, that tabu does not hold,
    // into dop; false when there is none. Each tabu tour is compared with p
    // once, up to its third difference: it is neighbour a exactly when the
    // two differ at positions a and a + 1 alone.
    // The costs of the neighbours struck become +inf when every cost is
    // finite (no longer to be asked for).
    bool dopuszczalne(const Perm& p, const Tabu& tabu, Zbior& dop);
    // As Sasiedztwo::najtanszy.
    bool najtanszy(const Zbior& dop, int& wybor, double& drugi) const;

    // The walk of the step over a set: its first member, whether it has one
    // member only, and every member after the first, in order.
    static int pierwszy(const Zbior& dop);
    static bool jeden(const Zbior& dop);
    template <class F>
    static void kazdyPoPierwszym(const Zbior& dop, F f) {
        bool first = true;
        for (size_t w = 0; w < dop.size(); ++w)
            for (uint64_t rest = dop[w]; rest != 0; rest &= rest - 1) {
                if (first) {
                    first = false;
                    continue;
                }
                f(static_cast<int>(w * 64) + __builtin_ctzll(rest));
            }
    }

private:
    void rozmiar(int n);
    // The tour's edges and skip pairs, updated around the positions at which
    // it differs from the tour last evaluated.
    void krawedzie(const Perm& p);
    void krawedz(int k);

    int n;           // cities of the matrix examined
    bool calkowita;  // see Macierz
    bool symetria;
    bool skonczone;
    std::vector<int> s;          // the evaluated tour between two depots: s[0] = s[n] = 0
    bool znane;                  // e, f, g are those of the tour in s
    std::vector<double> e;       // s[k]-s[k + 1]: the tour's edges (whole-number path)
    std::vector<double> f;       // s[k]-s[k + 2]: the edge that skips s[k + 1]
    std::vector<double> g;       // s[k + 2]-s[k + 1]: edge k + 1 backwards
    std::vector<double> term;    // edge k: D(s[k], s[k + 1]) (running sums)
    std::vector<double> prefix;  // the running sum through edge k (running sums)
    std::vector<double> cost;    // neighbour costs
};

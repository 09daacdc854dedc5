#pragma once

#include <cstdint>

#include "search/Perm.h"
#include "search/Tabu.h"

// Glossary (the worker's names are Polish):
//   Sasiedztwo   neighbourhood          ocen          evaluate (the 46 neighbours)
//   koszt, cel   cost                   roznicowo     by difference (from the tour's cost)
//   dokladnie    exactly (edge by edge) dopuszczalne  admissible: not struck by the tabu list
//   najtanszy    cheapest               wybor, drugi  the choice, the runner-up cost
//   Zbior, dop   set, admissible set    jestSasiadem  is the neighbour
//   badajMacierz examine the matrix     calkowita     whole-number (matrix)
//   symetria     symmetry               krawedzie     edges (of the tour)
//   znane        known                  ostatnie      the last (tour evaluated)
//   cenzuruj     censor (Tabu: strike the tabu neighbours)
//
// The neighbourhood of one tour at 48 cities, the step's tuned path,
// evaluated without building it: the costs of the 46 neighbours, each bit for bit what updateCel
// gives the neighbour's sequence, and which of them a tabu list strikes, as Tabu::cenzuruj would.
// Neighbour a is the tour with positions a and a + 1 swapped.
//
// Reads Odleglosc at every evaluation but examines it only at construction
// (and on badajMacierz): whether its entries are whole numbers small enough
// for every sum of tour edges to be exact, whether it is symmetric, and
// whether every entry is small enough for every tour cost to be finite.
class Sasiedztwo {
public:
    // A set of neighbours: bit a stands for neighbour a.
    typedef uint64_t Zbior;

    Sasiedztwo();

    // Examines Odleglosc again; needed only when it changed since. The
    // installed matrix must be of 48 cities when a tour is evaluated.
    void badajMacierz();
    // True when costs are updated by difference (a whole-number matrix).
    bool roznicowo() const { return calkowita; }

    // Evaluates the 46 neighbours of p.
    void ocen(const Perm& p);
    // The cost of neighbour a of the tour last evaluated.
    double koszt(int a) const { return cost[a]; }
    // The neighbours of p, the tour last evaluated, that tabu does not hold.
    // Each tabu tour is compared with p once: it is neighbour a exactly when
    // the two differ at positions a and a + 1 alone.
    Zbior dopuszczalne(const Perm& p, const Tabu& tabu) const;
    // Where a walk over the neighbours in dop (not empty), in order, keeping
    // the cheapest so far, ends: the first of the cheapest, in wybor; and in
    // drugi the cheapest cost among the others (HUGE_VAL if there are none).
    // False when a cost in dop is NaN: then the walk alone can tell.
    bool najtanszy(Zbior dop, int& wybor, double& drugi) const;

    // The walk of the step over a set: its first member, whether it has one
    // member only, and every member after the first, in order.
    static int pierwszy(Zbior dop) { return __builtin_ctzll(dop); }
    static bool jeden(Zbior dop) { return (dop & (dop - 1)) == 0; }
    template <class F>
    static void kazdyPoPierwszym(Zbior dop, F f) {
        for (Zbior rest = dop & (dop - 1); rest != 0; rest &= rest - 1) f(__builtin_ctzll(rest));
    }

private:
    static constexpr int kN = Perm::kNeighbours;
    static constexpr int kEdges = Perm::kLength + 1;

    // The tour's edges and skip pairs, updated around the positions at which
    // it differs from the tour last evaluated.
    void krawedzie(const uint8_t* bytes);
    void krawedz(const uint8_t* t, int k);
    void ocenRoznicowo(double cel);
    void ocenDokladnie();

    bool calkowita;         // every entry whole and below NajwiekszaDokladna(48) = 2^47
    bool symetria;          // D(i, j) == D(j, i) throughout
    bool skonczone;         // every entry finite and below 2^52: so is every cost
    int s[kEdges + 1];      // the evaluated tour between two depots: s[0] = s[48] = 0
    double term[kEdges];    // its edge k: D(s[k], s[k + 1]) (exact path only)
    double prefix[kEdges];  // its running sum through edge k (exact path only)
    // Beyond this many changed positions the edges are taken afresh.
    static constexpr int kFewChanges = 8;

    bool znane;                      // e, f, g are those of ostatnie
    double e[kEdges];                // s[k]-s[k + 1]: the tour's edges (whole-number path)
    double f[kEdges];                // s[k]-s[k + 2]: the edge that skips s[k + 1]
    double g[kEdges];                // s[k + 2]-s[k + 1]: edge k + 1 backwards
    uint8_t ostatnie[Perm::kBytes];  // the tour last evaluated by difference
    double cost[kN + 2];  // neighbour costs; padding to 48 (eight lanes a block), HUGE_VAL
};

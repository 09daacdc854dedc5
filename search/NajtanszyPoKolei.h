#pragma once

#include <algorithm>
#include <cmath>

// The walk over the neighbours in dop (not empty) when some cost may be NaN or infinite, one
// neighbour after another: the first of the cheapest in wybor, the cheapest cost among the
// others in drugi (HUGE_VAL if there are none); false when a cost does not compare. S gives the
// set's walk (pierwszy, kazdyPoPierwszym), so that both neighbourhoods walk alike.
template <class S>
bool NajtanszyPoKolei(const typename S::Zbior& dop, const double* cost, int& wybor, double& drugi) {
    wybor = S::pierwszy(dop);
    double first = cost[wybor];
    drugi = HUGE_VAL;
    bool ordered = first == first;
    S::kazdyPoPierwszym(dop, [&](int a) {
        const double c = cost[a];
        ordered &= c == c;
        drugi = std::min(drugi, std::max(first, c));
        wybor = c < first ? a : wybor;
        first = std::min(first, c);
    });
    return ordered;
}

/*
 * Hashes, prices and checks visiting orders that leave out the depot, city 0, with costs summed
 * from the shared matrix.
 */
#include "output/Tour.h"

#include <cmath>
#include <vector>

#include "problem/Odleglosc.h"

namespace coordinator {

std::uint64_t TourHash(const wxArrayInt& order) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const int city : order) {
        hash ^= static_cast<std::uint32_t>(city);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

double TourCost(const wxArrayInt& order) {
    // The worker's running sum: the depot's leg first, one addition at a time in tour order.
    const int n = Cities();
    const auto d = [n](int from, int to) {
        return Odleglosc[static_cast<std::size_t>(from) * static_cast<std::size_t>(n) +
                         static_cast<std::size_t>(to)];
    };
    // All cities are checked before the first lookup, since a bad index could read outside the
    // matrix.
    for (const int city : order)
        if (city < 0 || city >= n) return NAN;
    if (order.empty()) return 0;
    double sum = d(0, order[0]);
    // Floating-point sums depend on their grouping, so adding the legs in another order could
    // change the last bits.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) sum = sum + d(order[i], order[i + 1]);
    return sum + d(order[order.size() - 1], 0);
}

bool IsTourOrder(const wxArrayInt& order) { return IsTourOrder(order, Cities()); }

bool IsTourOrder(const wxArrayInt& order, int cities) {
    // Past this test cities is at least 1, so the vector's size is valid; the right length without
    // repeats also means no city is missing.
    if (static_cast<int>(order.size()) != cities - 1) return false;
    std::vector<bool> seen(static_cast<std::size_t>(cities), false);
    for (const int city : order) {
        if (city < 1 || city >= cities || seen[static_cast<std::size_t>(city)]) return false;
        seen[static_cast<std::size_t>(city)] = true;
    }
    return true;
}

}  // namespace coordinator

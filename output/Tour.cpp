#include "output/Tour.h"

#include <vector>

#include "problem/Odleglosc.h"
#include "search/Perm.h"

namespace coordinator {

std::uint64_t TourHash(const wxArrayInt& order) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const int city : order) {
        hash ^= static_cast<std::uint32_t>(city);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

double TourCost(const wxArrayInt& order) { return Perm(order).getCel(); }

bool IsTourOrder(const wxArrayInt& order) {
    const int cities = Cities();
    if (static_cast<int>(order.size()) != cities - 1) return false;
    std::vector<bool> seen(static_cast<std::size_t>(cities), false);
    for (const int city : order) {
        if (city < 1 || city >= cities || seen[static_cast<std::size_t>(city)]) return false;
        seen[static_cast<std::size_t>(city)] = true;
    }
    return true;
}

}  // namespace coordinator

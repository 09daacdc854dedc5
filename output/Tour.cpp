#include "output/Tour.h"

#include "exchange/Payload.h"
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

bool IsTourOrder(const wxArrayInt& order) { return IsTour(order); }

}  // namespace coordinator

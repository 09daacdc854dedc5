/*
 * Two vectors kept in the same cost order hold the waiting tours and their hashes, so every
 * insertion and removal must touch both at the same index.
 */
#include "coordinator/PolishQueue.h"

#include <algorithm>

namespace coordinator {

bool PolishQueue::Offer(const wxArrayInt& order, double cost) {
    if (capacity_ == 0) return false;
    if (waiting_.size() == capacity_ && !(cost < waiting_.back().cost)) return false;
    const std::uint64_t hash = TourHash(order);
    if (seen_.count(hash) != 0) return false;
    if (std::find(hashes_.begin(), hashes_.end(), hash) != hashes_.end()) return false;
    // upper_bound places a tour behind those of equal cost: 7 offered to 5, 7, 9 lands at index 2,
    // so equals leave oldest first.
    auto at = std::upper_bound(waiting_.begin(), waiting_.end(), cost,
                               [](double c, const Tour& t) { return c < t.cost; });
    const auto index = at - waiting_.begin();
    waiting_.insert(at, Tour{order, cost});
    hashes_.insert(hashes_.begin() + index, hash);
    if (waiting_.size() > capacity_) {
        waiting_.pop_back();
        hashes_.pop_back();
    }
    return true;
}

Tour PolishQueue::Take() {
    Tour tour = waiting_.front();
    seen_.insert(hashes_.front());
    waiting_.erase(waiting_.begin());
    hashes_.erase(hashes_.begin());
    return tour;
}

}  // namespace coordinator

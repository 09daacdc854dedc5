#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "output/Tour.h"

namespace coordinator {

// The tours waiting to be polished: the cheapest few never polished before. Far more tours
// arrive than polishing can take, so the queue keeps only the most promising and forgets the rest.
class PolishQueue {
public:
    explicit PolishQueue(std::size_t capacity = 32) : capacity_(capacity) {}

    // Queues a copy of the tour unless it was polished (or made by polishing) before, is already
    // waiting, or is no cheaper than every waiting tour of a full queue. True when queued.
    bool Offer(const wxArrayInt& order, double cost);
    bool Empty() const { return waiting_.empty(); }
    std::size_t Waiting() const { return waiting_.size(); }
    // The cheapest waiting tour, taken out and remembered as polished. The queue must not be empty.
    Tour Take();
    // Remembers a tour as polished without queueing it, e.g. the result of a polish.
    void MarkSeen(const wxArrayInt& order) { seen_.insert(TourHash(order)); }
    std::size_t SeenCount() const { return seen_.size(); }

private:
    std::size_t capacity_;
    std::vector<Tour> waiting_;               // cheapest first
    std::vector<std::uint64_t> hashes_;       // TourHash of waiting_[i]
    std::unordered_set<std::uint64_t> seen_;  // tours polished or made by polishing
};

// Keeps polishing to a share of the wall-clock time, so that the coordinator takes little from
// the processors the workers run on.
class PolishBudget {
public:
    // share: the fraction of wall time polishing may use; burst: seconds it may run ahead.
    PolishBudget(double share, double burst) : share_(share), burst_(burst) {}
    bool Allows(double elapsed) const { return spent_ < share_ * elapsed + burst_; }
    void Spend(double seconds) { spent_ += seconds; }
    double Spent() const { return spent_; }

private:
    double share_;
    double burst_;
    double spent_ = 0;
};

}  // namespace coordinator

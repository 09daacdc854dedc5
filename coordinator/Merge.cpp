/*
 * Folds workers' reports and the coordinator's own tours into one GlobalState and builds the reply
 * from it. A report's costs are computed here from its tours, and a later tour of equal cost does
 * not displace the best. Tours the coordinator made that became the best are remembered in
 * handedOut, so that a report bringing one back as its best is not credited to the search.
 */
#include "coordinator/Merge.h"

#include <algorithm>

#include "output/Tour.h"
#include "problem/Odleglosc.h"

namespace coordinator {

namespace {

bool SameOrder(const wxArrayInt& a, const wxArrayInt& b) {
    return a.GetCount() == b.GetCount() && std::equal(a.begin(), a.end(), b.begin());
}

bool IsHandedOut(const GlobalState& state, const wxArrayInt& order) {
    return std::any_of(state.handedOut.begin(), state.handedOut.end(),
                       [&](const wxArrayInt& given) { return SameOrder(given, order); });
}

// Bounded, ordered, duplicate-free insertion; true when the list changed.
bool OfferElite(GlobalState& state, const Payload::Candidate& candidate, double cost) {
    const size_t capacity = static_cast<size_t>(std::max(state.capacity, 0));
    // Besides turning the list off, this keeps back() below from being called on an empty list, as
    // 0 held would equal a capacity of 0.
    if (capacity == 0) return false;
    const size_t held = state.elite.size();
    // The common case: a full list and an offer no cheaper than its last entry.
    if (held == capacity && cost >= state.eliteCosts.back()) return false;
    for (const Payload::Candidate& kept : state.elite) {
        if (SameOrder(kept.tour, candidate.tour)) return false;
    }
    // After every held entry of equal cost: the earlier arrival stays first.
    const size_t at = static_cast<size_t>(
        std::upper_bound(state.eliteCosts.begin(), state.eliteCosts.end(), cost) -
        state.eliteCosts.begin());
    // Both lists take the entry at one index, which keeps each cost matched to its tour. With
    // costs 10, 12, 15, capacity 3 and an offer of 12, the index is 2: the costs become 10, 12,
    // 12, 15 and the 15 is dropped.
    state.elite.insert(state.elite.begin() + static_cast<std::ptrdiff_t>(at), candidate);
    state.eliteCosts.insert(state.eliteCosts.begin() + static_cast<std::ptrdiff_t>(at), cost);
    if (state.elite.size() > capacity) {
        state.elite.pop_back();
        state.eliteCosts.pop_back();
    }
    return true;
}

}  // namespace

MergeEvents MergeInPlace(GlobalState& state, const Payload& report) {
    MergeEvents events;
    auto consider = [&](const wxArrayInt& order, double cost, bool foundBySearch) {
        if (foundBySearch && (!state.searchBest || cost < state.searchBest->cost)) {
            state.searchBest = Tour{order, cost};
            events.searchBestImproved = true;
        }
        if (!state.best || cost < state.best->cost) {
            state.best = Tour{order, cost};
            state.bestOrigin = Origin::Search;
            events.bestImproved = true;
        }
    };
    // The best in a report may be a tour handed out earlier, so it counts for the search only if
    // its order is not among those; candidates count without that test.
    consider(report.best, TourCost(report.best), !IsHandedOut(state, report.best));
    for (const Payload::Candidate& candidate : report.candidates) {
        const double cost = TourCost(candidate.tour);
        consider(candidate.tour, cost, true);
        if (OfferElite(state, candidate, cost)) events.eliteChanged = true;
    }
    return events;
}

MergeOutcome Merge(const GlobalState& state, const Payload& report) {
    MergeOutcome outcome{state, Payload(), MergeEvents()};
    outcome.events = MergeInPlace(outcome.state, report);
    // Built from the merged state, so the reply already carries what this report brought.
    outcome.reply = ReplyFor(outcome.state);
    return outcome;
}

bool OfferImproved(GlobalState& state, const Tour& tour, Origin origin) {
    if (state.best && !(tour.cost < state.best->cost)) return false;
    state.best = tour;
    state.bestOrigin = origin;
    state.handedOut.push_back(tour.order);
    return true;
}

Payload ReplyFor(const GlobalState& state) {
    Payload reply;
    reply.capacity = state.capacity;
    reply.candidates = state.elite;
    if (state.best) {
        reply.best = state.best->order;
    } else {
        for (int city = 1; city < Cities(); ++city) reply.best.Add(city);
    }
    return reply;
}

}  // namespace coordinator

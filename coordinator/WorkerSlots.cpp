/*
 * Moves each slot between waiting, running and retired, and remembers its recent losses to decide
 * whether it is filled again. Started, Lost and Ended trust the slot number they get and do not
 * look at the state before, so callers pass numbers from NextToStart or SlotOf.
 */
#include "coordinator/WorkerSlots.h"

namespace coordinator {

WorkerSlots::WorkerSlots(int count) : slots_(static_cast<size_t>(count)) {}

std::optional<int> WorkerSlots::SlotOf(int tid) const {
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].state == State::Running && slots_[i].tid == tid) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<int> WorkerSlots::NextToStart() const {
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].state == State::Waiting) return static_cast<int>(i);
    }
    return std::nullopt;
}

void WorkerSlots::Started(int slot, int tid) {
    Slot& s = slots_[slot];
    s.state = State::Running;
    s.tid = tid;
}

// Losses at 10, 40 and 69 s give the slot up: at 69 only those up to 9 s are forgotten. Had the
// third come at 70, the one at 10 would have dropped out and the slot would be refilled.
WorkerSlots::AfterLoss WorkerSlots::Lost(int slot, double now) {
    Slot& s = slots_[slot];
    s.losses.push_back(now);
    while (!s.losses.empty() && s.losses.front() <= now - kLossWindow) s.losses.pop_front();
    s.tid = 0;
    if (static_cast<int>(s.losses.size()) >= kMostLosses) {
        s.state = State::Retired;
        return AfterLoss::GiveUp;
    }
    s.state = State::Waiting;
    return AfterLoss::Refill;
}

void WorkerSlots::Ended(int slot) {
    Slot& s = slots_[slot];
    s.tid = 0;
    s.state = State::Retired;
}

int WorkerSlots::Running() const {
    int n = 0;
    for (const Slot& s : slots_) n += s.state == State::Running;
    return n;
}

int WorkerSlots::InService() const {
    int n = 0;
    for (const Slot& s : slots_) n += s.state != State::Retired;
    return n;
}

}  // namespace coordinator

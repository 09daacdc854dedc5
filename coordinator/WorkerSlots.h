#pragma once

#include <deque>
#include <optional>
#include <vector>

namespace coordinator {

// Which worker runs in which slot, which slot waits for a worker, and which slots are given up.
// Every worker gets its own seed from the coordinator, so a waiting slot is filled at once.
//
// A slot whose workers end unexpectedly kMostLosses times within kLossWindow seconds is given up;
// the run goes on with the other slots.
class WorkerSlots {
public:
    static constexpr int kMostLosses = 3;
    static constexpr double kLossWindow = 60;

    enum class State { Waiting, Running, Retired };

    explicit WorkerSlots(int count);

    int Count() const { return static_cast<int>(slots_.size()); }
    State StateOf(int slot) const { return slots_[slot].state; }
    // The slot running tid, if any.
    std::optional<int> SlotOf(int tid) const;

    // The slot to fill now, if one is waiting.
    std::optional<int> NextToStart() const;
    void Started(int slot, int tid);

    enum class AfterLoss { Refill, GiveUp };
    // The worker in slot ended unexpectedly at now (seconds since the run began).
    AfterLoss Lost(int slot, double now);
    // The run is over: the slot runs nothing and starts nothing any more.
    void Ended(int slot);

    int Running() const;
    // Slots running a worker or waiting for one: zero means the run cannot go on.
    int InService() const;

private:
    struct Slot {
        State state = State::Waiting;
        int tid = 0;
        std::deque<double> losses;  // times of recent losses, oldest first
    };

    std::vector<Slot> slots_;
};

}  // namespace coordinator

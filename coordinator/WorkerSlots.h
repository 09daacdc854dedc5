#pragma once

#include <ctime>
#include <deque>
#include <optional>
#include <vector>

namespace coordinator {

// Which worker runs in which slot, when the next one may start, and which slots are given up.
//
// A worker seeds its generator with time(NULL), so two workers that seed in the same second
// run the same search. A worker seeds after it is spawned and before its first report, so its
// seed second lies between the second of its spawn and the second its first report arrives in.
// The next worker is therefore started only in a later second than that first report: no two
// workers started here share a seed. A worker that never reports holds the next start back for
// kSeedWait seconds at most.
//
// A slot whose workers end unexpectedly kMostLosses times within kLossWindow seconds is given up;
// the run goes on with the other slots.
class WorkerSlots {
public:
    static constexpr std::time_t kSeedWait = 3;
    static constexpr int kMostLosses = 3;
    static constexpr double kLossWindow = 60;

    enum class State { Waiting, Running, Retired };

    explicit WorkerSlots(int count);

    int Count() const { return static_cast<int>(slots_.size()); }
    State StateOf(int slot) const { return slots_[slot].state; }
    int TidOf(int slot) const { return slots_[slot].tid; }
    // The slot running tid, if any.
    std::optional<int> SlotOf(int tid) const;

    // The slot to fill now, if one is waiting and the seed rule allows a start in this second.
    std::optional<int> NextToStart(std::time_t second) const;
    void Started(int slot, int tid, std::time_t second);
    // Called for every report; only a worker's first report moves the seed bar.
    void Reported(int slot, std::time_t second);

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
        bool reported = false;
        std::deque<double> losses;  // times of recent losses, oldest first
    };

    std::vector<Slot> slots_;
    // No start in this second or any earlier one (the seed second of the last worker started).
    std::optional<std::time_t> bar_;
    // The last worker started, while its first report is awaited: {slot, second of its start}.
    std::optional<std::pair<int, std::time_t>> unseeded_;
};

}  // namespace coordinator

#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

namespace coordinator {

// The seeds of the workers of one run, all derived from the run's seed: the
// k-th worker started (replacements included) gets the k-th seed, and no seed
// is given twice within the run. The same run seed gives the same sequence;
// the run itself still differs, as the replies depend on timing.
class WorkerSeeds {
public:
    explicit WorkerSeeds(std::uint64_t runSeed);

    // The seed for the next worker started.
    std::uint32_t Next();

    std::uint64_t RunSeed() const { return runSeed_; }
    // How many seeds have been handed out.
    std::size_t Given() const { return given_.size(); }

private:
    std::uint64_t runSeed_;
    std::uint64_t draws_ = 0;  // mixes made so far, the rejected ones included
    std::unordered_set<std::uint32_t> given_;
};

// splitmix64's finaliser: every bit of x moves about half the bits of the result.
std::uint64_t MixSeed(std::uint64_t x);

// A run seed from the clock, at nanosecond resolution, so that two runs
// started in the same second still differ.
std::uint64_t ClockRunSeed();

// A run seed as written on the command line: a decimal unsigned 64-bit number,
// digits only. False for anything else.
bool ParseRunSeed(const std::string& text, std::uint64_t& seed);

}  // namespace coordinator

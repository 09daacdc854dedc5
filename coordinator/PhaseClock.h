#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace coordinator {

// One stretch of a run: what the process did, from when (seconds since the clock's origin) and
// for how long.
struct Phase {
    std::string name;
    double from = 0;
    double seconds = 0;
};

// Where a run's time goes. Its phases follow one another without a gap or an overlap: each End
// closes the stretch since the last one under the name given. The first run of a process counts
// from the process's start, so that its first phase holds everything before the run (the
// options, the instance read, the results folder taken); a series' later runs count from their
// own start.
class PhaseClock {
public:
    PhaseClock();

    // The stretch since the last End (or the origin) was phase name.
    void End(const std::string& name);
    // Seconds since the origin.
    double Now() const;
    const std::vector<Phase>& Phases() const { return phases_; }

private:
    std::chrono::steady_clock::time_point origin_;
    double last_ = 0;  // seconds since the origin at which the last phase ended
    std::vector<Phase> phases_;
};

}  // namespace coordinator

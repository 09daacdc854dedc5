#include "coordinator/PhaseClock.h"

#include <atomic>

namespace coordinator {

namespace {

using Clock = std::chrono::steady_clock;

// Taken while the program's statics are set up, before main: as close to the process's start
// as a clock of this process gets (the loading of the program and its libraries comes before).
const Clock::time_point gProcessStart = Clock::now();
std::atomic<bool> gProcessStartTaken{false};

}  // namespace

PhaseClock::PhaseClock()
    : origin_(gProcessStartTaken.exchange(true) ? Clock::now() : gProcessStart) {}

double PhaseClock::Now() const {
    return std::chrono::duration<double>(Clock::now() - origin_).count();
}

void PhaseClock::End(const std::string& name) {
    const double now = Now();
    phases_.push_back(Phase{name, last_, now - last_});
    last_ = now;
}

}  // namespace coordinator

#pragma once

#include <time.h>

namespace coordinator {

// Processor seconds this thread has used: the improver's and the proof's budgets count the work
// they did, not the time the workers or the desk took from them.
inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

}  // namespace coordinator

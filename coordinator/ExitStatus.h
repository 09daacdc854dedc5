#pragma once

namespace coordinator {

// Exit statuses of tabu48.
constexpr int kExitDone = 0;            // time limit, target, or stopped by Ctrl-C / SIGTERM
constexpr int kExitUsage = 2;           // bad options or a bad instance file
constexpr int kExitVirtualMachine = 3;  // no daemon, no worker could run, all workers lost
constexpr int kExitIncomplete = 4;      // finished, but a results file could not be written in full
constexpr int kExitNoTour = 5;          // finished without a single tour: nothing to write
constexpr int kExitAtOnce = 130;        // a second Ctrl-C: ended without the orderly shutdown

}  // namespace coordinator

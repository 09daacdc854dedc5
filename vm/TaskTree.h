#pragma once

#include <set>
#include <vector>

namespace coordinator {

// A task of the virtual machine as pvm_tasks tells it.
struct TaskEntry {
    int tid = 0;
    int ptid = 0;  // the task that spawned it; 0 for one started by hand
    int pid = 0;
    int host = 0;  // its daemon's tid
};

// The tasks of a virtual machine, from one run's side, when it leaves.
struct SortedTasks {
    // The run itself and what it started, also through tasks of its own that are gone now (a
    // relay killed at the end leaves its workers).
    std::vector<TaskEntry> ours;
    // Left by a task that is gone and was not ours: a killed run's workers, which nobody asks
    // for any more.
    std::vector<TaskEntry> strays;
    // Everything else: another run, or what the user runs. These keep the daemon up.
    std::vector<TaskEntry> others;
};

// Entries without a tid (the daemon's own) are left out. self is the run's tid; spawned the tids it
// started, whether still in tasks or not.
SortedTasks SortTasks(const std::vector<TaskEntry>& tasks, int self, const std::set<int>& spawned);

}  // namespace coordinator

#include "vm/TaskTree.h"

#include <cstddef>
#include <map>

namespace coordinator {

namespace {

enum class Kin { Ours, Stray, Other };

}  // namespace

SortedTasks SortTasks(const std::vector<TaskEntry>& tasks, int self, const std::set<int>& spawned) {
    std::map<int, const TaskEntry*> byTid;
    for (const TaskEntry& task : tasks) byTid[task.tid] = &task;
    // Up the chain of parents to one that tells: this run, a task it started, a task started by
    // hand, or a parent that is gone. The table cannot be trusted to be free of loops.
    const auto kinOf = [&](const TaskEntry& task) {
        const TaskEntry* at = &task;
        for (std::size_t step = 0; step <= tasks.size(); ++step) {
            if (at->tid == self || spawned.count(at->tid) > 0) return Kin::Ours;
            if (at->ptid == self || spawned.count(at->ptid) > 0) return Kin::Ours;
            if (at->ptid <= 0) return Kin::Other;
            const auto parent = byTid.find(at->ptid);
            if (parent == byTid.end()) return Kin::Stray;
            at = parent->second;
        }
        return Kin::Other;
    };
    SortedTasks sorted;
    for (const TaskEntry& task : tasks) {
        // The daemon lists itself, with no tid of a task.
        if (task.tid <= 0) continue;
        switch (kinOf(task)) {
            case Kin::Ours:
                sorted.ours.push_back(task);
                break;
            case Kin::Stray:
                sorted.strays.push_back(task);
                break;
            case Kin::Other:
                sorted.others.push_back(task);
                break;
        }
    }
    return sorted;
}

}  // namespace coordinator

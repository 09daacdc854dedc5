/*
 * Checks how SortTasks divides a daemon's task table by following each task's parents upwards. A
 * walk that meets our own task or one we spawned makes the task ours, one that ends at a listed
 * task without a parent puts it among the others, and one that ends at a missing parent makes it a
 * stray.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vm/TaskTree.h"

using namespace coordinator;

namespace {

constexpr int kSelf = 0x40001;
constexpr int kHost = 0x40000;

// Sorted, so that the order in which SortTasks returns tasks does not matter; the expected lists
// must therefore be ascending.
std::vector<int> Tids(const std::vector<TaskEntry>& tasks) {
    std::vector<int> tids;
    for (const TaskEntry& task : tasks) tids.push_back(task.tid);
    std::sort(tids.begin(), tids.end());
    return tids;
}

// The third field differs between the tasks of a case: 0x40021 gives 1033.
TaskEntry Task(int tid, int ptid) { return TaskEntry{tid, ptid, 1000 + tid % 0x1000, kHost}; }

// spawned may name tasks that have left the table, as with the killed relay.
struct Case {
    const char* what;
    std::vector<TaskEntry> tasks;
    std::set<int> spawned;
    std::vector<int> ours, strays, others;
};

TEST(TaskTreeTest, TasksAreSortedByWhoStartedThem) {
    const std::vector<Case> cases = {
        {"alone", {Task(kSelf, 0)}, {}, {kSelf}, {}, {}},
        {"the daemon's own entry counts for nothing",
         {TaskEntry{0, 0, 0, kHost}, Task(kSelf, 0)},
         {},
         {kSelf},
         {},
         {}},
        {"workers, and a relay's workers",
         {Task(kSelf, 0), Task(0x40002, kSelf), Task(0x40003, 0x40002)},
         {0x40002},
         {kSelf, 0x40002, 0x40003},
         {},
         {}},
        {"a relay killed at the end leaves workers that are still ours",
         {Task(kSelf, 0), Task(0x40010, 0x40004)},
         {0x40004},
         {kSelf, 0x40010},
         {},
         {}},
        {"another run and its workers keep the daemon",
         {Task(kSelf, 0), Task(0x40020, 0), Task(0x40021, 0x40020)},
         {},
         {kSelf},
         {},
         {0x40020, 0x40021}},
        {"the workers of a run that was killed are strays",
         {Task(kSelf, 0), Task(0x40031, 0x40030), Task(0x40032, 0x40031)},
         {},
         {kSelf},
         {0x40031, 0x40032},
         {}},
        {"a loop in the table ends the walk",
         {Task(kSelf, 0), Task(0x40041, 0x40042), Task(0x40042, 0x40041)},
         {},
         {kSelf},
         {},
         {0x40041, 0x40042}},
    };
    for (const Case& c : cases) {
        // For example, 0x40032 leads to 0x40031 and on to 0x40030, which is neither listed nor
        // spawned: a stray.
        const SortedTasks sorted = SortTasks(c.tasks, kSelf, c.spawned);
        EXPECT_EQ(Tids(sorted.ours), c.ours) << c.what;
        EXPECT_EQ(Tids(sorted.strays), c.strays) << c.what;
        EXPECT_EQ(Tids(sorted.others), c.others) << c.what;
    }
}

}  // namespace

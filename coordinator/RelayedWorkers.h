#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "coordinator/RunRecord.h"

namespace coordinator {

// The master's record of the workers its relays keep, as the relays tell it: a worker's record
// is made when a relay first tells of it and follows what it tells after, so that run.json and
// the hosts' figures say what a flat run's would.
class RelayedWorkers {
public:
    // A relay on hosts[host] told these records (its workers so far).
    void Told(const std::vector<WorkerRecord>& told, const std::string& hostName, size_t host);
    // The workers still running in slots firstSlot + 1 .. firstSlot + count (a relay's) are lost
    // by cause at now; how many.
    int LoseSlots(int firstSlot, int count, LostBy cause, double now);
    // The run ends: every worker still running is stopped at now.
    void StopAll(double now);

    const std::vector<WorkerRecord>& Records() const { return workers_; }
    int Running() const;
    // The record of the worker tid, or null.
    const WorkerRecord* Find(int tid) const;
    // The run's number of the worker tid (its place in Records()), -1 for none.
    int IndexOf(int tid) const;
    // The hosts' worker counts, reports and best from the records; a host whose reports grew
    // was last heard at now.
    void Count(std::vector<HostRecord>& hosts, double now) const;
    long Reports() const;

private:
    std::vector<WorkerRecord> workers_;  // in the order the relays told of them
    std::vector<size_t> hostOf_;         // host index of workers_[i]
    std::map<int, size_t> byTid_;
};

}  // namespace coordinator

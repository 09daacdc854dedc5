/*
 * Keeps one record per worker tid in three containers that must stay in step: workers_ holds the
 * records, hostOf_ the host index at the same position, byTid_ the position of each tid. Told
 * fills them, LoseSlots and StopAll end the records still running, and Count rebuilds the hosts'
 * figures from them. Records are appended or changed in place, so a position holds for good.
 */
#include "coordinator/RelayedWorkers.h"

namespace coordinator {

void RelayedWorkers::Told(const std::vector<WorkerRecord>& told, const std::string& hostName,
                          size_t host) {
    for (const WorkerRecord& record : told) {
        auto it = byTid_.find(record.tid);
        if (it == byTid_.end()) {
            byTid_[record.tid] = workers_.size();
            workers_.push_back(record);
            workers_.back().host = hostName;
            hostOf_.push_back(host);
            continue;
        }
        WorkerRecord& w = workers_[it->second];
        // One taken as lost here stays lost, whatever a late message says.
        if (w.end != WorkerEnd::Running) continue;
        // The whole record is replaced, host name included, so the name is set again below.
        w = record;
        w.host = hostName;
    }
}

int RelayedWorkers::LoseSlots(int firstSlot, int count, LostBy cause, double now) {
    int lost = 0;
    for (WorkerRecord& w : workers_) {
        // With firstSlot 8 and count 4 this takes slots 9 to 12.
        if (w.end != WorkerEnd::Running || w.slot <= firstSlot || w.slot > firstSlot + count)
            continue;
        w.end = WorkerEnd::Lost;
        w.lostBy = cause;
        w.endedAt = now;
        ++lost;
    }
    return lost;
}

void RelayedWorkers::StopAll(double now) {
    for (WorkerRecord& w : workers_) {
        if (w.end != WorkerEnd::Running) continue;
        w.end = WorkerEnd::Stopped;
        if (!w.endedAt) w.endedAt = now;
    }
}

int RelayedWorkers::Running() const {
    int running = 0;
    for (const WorkerRecord& w : workers_) running += w.end == WorkerEnd::Running;
    return running;
}

const WorkerRecord* RelayedWorkers::Find(int tid) const {
    const auto it = byTid_.find(tid);
    // The pointer leads into workers_, so it must not be kept across a Told that may add a worker.
    return it == byTid_.end() ? nullptr : &workers_[it->second];
}

void RelayedWorkers::Count(std::vector<HostRecord>& hosts, double now) const {
    // The figures are rebuilt from zero, so the old report counts are kept to see which hosts'
    // counts changed.
    std::vector<long> before;
    for (HostRecord& h : hosts) {
        before.push_back(h.reports);
        h.workersStarted = h.workersLost = h.workersRunning = 0;
        h.reports = 0;
        h.best.reset();
    }
    for (size_t i = 0; i < workers_.size(); ++i) {
        const WorkerRecord& w = workers_[i];
        // hosts must have the order that the indexes given to Told refer to.
        HostRecord& h = hosts[hostOf_[i]];
        ++h.workersStarted;
        h.workersLost += w.end == WorkerEnd::Lost;
        h.workersRunning += w.end == WorkerEnd::Running;
        h.reports += w.reports;
        if (w.best && (!h.best || *w.best < *h.best)) h.best = w.best;
    }
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (hosts[i].reports != before[i]) hosts[i].lastReportAt = now;
    }
}

int RelayedWorkers::IndexOf(int tid) const {
    const auto it = byTid_.find(tid);
    return it == byTid_.end() ? -1 : static_cast<int>(it->second);
}

long RelayedWorkers::Reports() const {
    long total = 0;
    for (const WorkerRecord& w : workers_) total += w.reports;
    return total;
}

}  // namespace coordinator

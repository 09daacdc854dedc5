#include "coordinator/RelayFleet.h"

#include <signal.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdlib>

#include "coordinator/ExitStatus.h"
#include "coordinator/RelayArgs.h"
#include "coordinator/RelayLink.h"
#include "coordinator/StopSignals.h"
#include "exchange/PvmErrors.h"
#include "vm/DaemonFiles.h"
#include "vm/Placement.h"

namespace coordinator {

namespace {

constexpr double kSilenceCheckInterval = 0.1;

// A relay's first summary waits for its own start, its workers' starts and their first period;
// after that it sends one at least every second.
Deadlines::Rules RelayRules() {
    Deadlines::Rules rules;
    rules.firstReportHere = 8;
    rules.firstReport = 15;
    return rules;
}

}  // namespace

RelayFleet::RelayFleet(VirtualMachine& vm, RunOutput& reporter, const RunClock& clock)
    : vm_(vm), output_(reporter), clock_(clock), deadlines_(RelayRules()) {}

void RelayFleet::SetUp(const RunPlan& plan, const std::vector<HostRecord>& hosts, int workers,
                       int relays) {
    plan_ = &plan;
    hosts_ = hosts;
    seeds_.emplace(plan.options.seed);
    places_ = PlaceRelays(hosts_, workers, relays);
    slots_ = WorkerSlots(static_cast<int>(places_.size()));
    wxLogVerbose("%zu relays for %d workers", places_.size(), workers);
}

std::vector<RelayRecord> RelayFleet::RelayRecords() const {
    std::vector<RelayRecord> records;
    for (const StartedRelay& r : relays_) records.push_back(r.record);
    return records;
}

std::string RelayFleet::Label(const StartedRelay& relay) const {
    return "relay " + std::to_string(relay.place + 1) + " (" + TidText(relay.record.tid) + ")";
}

RelayFleet::StartedRelay* RelayFleet::Find(int tid) {
    for (auto it = relays_.rbegin(); it != relays_.rend(); ++it) {
        if (it->record.tid == tid) return &*it;
    }
    return nullptr;
}

// The place's own host while it is open; otherwise the open host with the fewest workers for
// its processors: a lost host's slots go over to the others.
std::optional<size_t> RelayFleet::OpenHostFor(const Place& place) {
    if (hosts_[place.host].state == HostState::InUse) return place.host;
    std::vector<HostShare> shares;
    for (const HostRecord& h : hosts_)
        shares.push_back(
            HostShare{h.processors.value_or(1), h.workersRunning, h.state == HostState::InUse});
    return NextHost(shares);
}

bool RelayFleet::Start(int slot) {
    Place& place = places_[static_cast<size_t>(slot)];
    const double before = clock_.Elapsed();
    const std::optional<size_t> at = OpenHostFor(place);
    if (!at) {
        slots_.Ended(slot);
        if (slots_.InService() == 0) {
            output_.Fail("tabu48: no host is left to run workers", "no host left",
                         kExitVirtualMachine);
            return false;
        }
        output_.Tell(Fixed("%.2f s: ", before) + "no host is open for relay " +
                     std::to_string(slot + 1) + "; going on without its " +
                     std::to_string(place.workers) + " workers");
        return true;
    }
    if (*at != place.host) {
        output_.Tell(Fixed("%.2f s: ", before) + "relay " + std::to_string(slot + 1) + " and its " +
                     std::to_string(place.workers) + " workers move from " +
                     hosts_[place.host].name + " to " + hosts_[*at].name);
        place.host = *at;
    }
    HostRecord& host = hosts_[place.host];
    RelayArgs args;
    args.worker = host.worker;
    args.workers = place.workers;
    args.elite = plan_->options.elite;
    args.firstSlot = place.firstSlot;
    args.clock = before;
    args.record = plan_->options.record;
    // Seeds for its workers and as many again for replacements; it asks for more when low.
    for (int i = 0; i < 2 * place.workers; ++i) args.seeds.push_back(seeds_->Next());
    setenv("TABU48_INSTANCE",
           (host.master ? plan_->instanceSnapshot : plan_->instanceExport).c_str(), 1);
    // The relay is spawned as the worker is: by the same path, or by name from ep= folders.
    const std::string program = host.worker[0] == '/' ? plan_->relayPath : kRelayProgram;
    std::string error;
    int status = 0;
    const int tid = vm_.Spawn(program, RelayCommandLine(args), hosts_.size() > 1 ? host.name : "",
                              error, status);
    const double now = clock_.Elapsed();
    if (tid == 0 && VirtualMachine::HostCannotRun(status)) {
        const std::string reason =
            "cannot start the relay " + program + " there (" + PvmErrorText(status) + ")";
        host.state = VirtualMachine::HostGone(status) ? HostState::Deleted : HostState::LeftOut;
        host.reason = reason;
        if (VirtualMachine::HostGone(status)) host.deletedAt = now;
        wxLogWarning("host %s: %s; no workers there", host.name, reason);
        output_.LogWorkers(Fixed("%.2f s: ", now) + "host " + host.name + ": " + reason);
        if (!OpenHostFor(place)) {
            output_.Fail("tabu48: " + error, "cannot start a relay", kExitVirtualMachine);
            return false;
        }
        return true;
    }
    if (tid == 0) {
        if (relays_.empty()) {
            output_.Fail("tabu48: " + error, "cannot start a relay", kExitVirtualMachine);
            return false;
        }
        wxLogWarning("%s", error);
        slots_.Lost(slot, now);
        return true;
    }
    vm_.Watch(tid);
    slots_.Started(slot, tid);
    deadlines_.Started(tid, now,
                       vm_.IsLocal(tid) ? Deadlines::Where::Here : Deadlines::Where::Remote);
    if (!firstStartAt_) {
        firstStartAt_ = now;
        firstReportLimit_ = deadlines_.Limit(tid);
    }
    if (!host.firstStartAt) host.firstStartAt = now;
    StartedRelay relay;
    relay.place = slot;
    relay.host = place.host;
    relay.record.host = host.name;
    relay.record.tid = tid;
    relay.record.workers = place.workers;
    relay.record.restarts = place.restarts;
    relay.record.startedAt = now;
    relay.pid = vm_.PidOf(tid);
    if (vm_.IsLocal(tid)) StopSignals::RememberWorker(relay.pid);
    byTid_[tid] = relays_.size();
    relays_.push_back(relay);
    output_.Tell(Fixed("%.2f s: ", now) + Label(relays_.back()) + " started on " + host.name +
                     " for workers " + std::to_string(place.firstSlot + 1) + " to " +
                     std::to_string(place.firstSlot + place.workers),
                 false);
    return true;
}

void RelayFleet::Tick(double now) {
    deadlines_.Listening(now);
    if (now - lastSilenceCheck_ >= kSilenceCheckInterval) {
        lastSilenceCheck_ = now;
        CheckSilence(now);
    }
}

void RelayFleet::Heard(int tid) {
    StartedRelay* relay = stopping_ ? nullptr : Find(tid);
    if (relay == nullptr) return;
    anyReport_ = true;
    ++relay->record.summaries;
    RunRecord& record = output_.Record();
    if (!record.firstReportAt) record.firstReportAt = clock_.Elapsed();
    if (byTid_.count(tid) != 0) {
        deadlines_.Heard(tid, clock_.Elapsed());
    } else if (hosts_[relay->host].state == HostState::Suspect) {
        // Its host was only slow, or came back: it may take a relay again; this one was given
        // up and is told to end.
        HostRecord& host = hosts_[relay->host];
        host.state = HostState::InUse;
        host.reason.clear();
        host.answeredAgainAt = clock_.Elapsed();
        output_.Tell(Fixed("%.2f s: ", *host.answeredAgainAt) + "host " + host.name +
                     " answers again (a late summary from " + Label(*relay) +
                     "); it may take workers again");
        vm_.Kill(tid);
    }
}

std::optional<double> RelayFleet::NoneReportedWithin(double now) const {
    if (anyReport_ || !firstStartAt_) return std::nullopt;
    const double allowed = 2 * firstReportLimit_;
    if (now - *firstStartAt_ <= allowed) return std::nullopt;
    return allowed;
}

Fleet::Sender RelayFleet::Reported(int source, bool valid, std::optional<double> ownBest) {
    StartedRelay* relay = Find(source);
    if (relay == nullptr) return Sender{TidText(source), true};
    (void)ownBest;
    if (!valid) return Sender{Label(*relay), true};
    return Sender{relay->bestBy.empty() ? Label(*relay) : relay->bestBy, true};
}

void RelayFleet::OnExit(int tid) {
    auto it = byTid_.find(tid);
    if (it == byTid_.end()) {
        const StartedRelay* lost = Find(tid);
        if (lost != nullptr && vm_.IsLocal(tid)) RemoveTaskFiles(lost->pid);
        return;
    }
    StartedRelay& relay = relays_[it->second];
    byTid_.erase(it);
    if (vm_.IsLocal(tid)) RemoveTaskFiles(relay.pid);
    StopSignals::ForgetWorker(relay.pid);
    if (stopping_) {
        relay.record.endedAt = clock_.Elapsed();
        return;
    }
    Lose(relay, LostBy::Exit, "ended unexpectedly");
}

void RelayFleet::CheckSilence(double now) {
    for (const int tid : deadlines_.Overdue(now)) {
        auto it = byTid_.find(tid);
        if (it == byTid_.end()) {
            deadlines_.Forget(tid);
            continue;
        }
        StartedRelay& relay = relays_[it->second];
        HostRecord& host = hosts_[relay.host];
        const std::string silence = "has sent no summary for " +
                                    Fixed("%.1f", deadlines_.Silence(tid, now)) + " s (allowed " +
                                    Fixed("%.1f", deadlines_.Limit(tid)) + " s)";
        if (host.master) {
            // This machine is fine: the relay itself hangs.
            if (relay.pid > 0) kill(relay.pid, SIGKILL);
            GiveUp(tid, LostBy::Silence, silence);
            continue;
        }
        // A relay is all of its host the master hears: its silence is the host's.
        host.MarkSuspect(now, "its relay " + silence);
        output_.Tell(Fixed("%.2f s: ", now) + "host " + host.name + " is silent: " + host.reason +
                     "; its relay and workers are taken as lost and no new ones go "
                     "there while it stays silent");
        GiveUp(tid, LostBy::HostSilence, "went silent with its host");
    }
}

void RelayFleet::OnHostDeleted(int dtid) {
    for (size_t i = 0; i < hosts_.size(); ++i) {
        HostRecord& host = hosts_[i];
        if (host.dtid != dtid || host.state == HostState::Deleted) continue;
        const double now = clock_.Elapsed();
        host.MarkDeleted(now);
        output_.Tell(Fixed("%.2f s: ", now) + "host " + host.name + " left the virtual machine (" +
                     host.reason + "); its relay lost with it");
        std::vector<int> lost;
        for (const auto& [tid, index] : byTid_) {
            if (relays_[index].host == i) lost.push_back(tid);
        }
        for (const int tid : lost) GiveUp(tid, LostBy::HostDeleted, "went with its host");
    }
}

void RelayFleet::GiveUp(int tid, LostBy cause, const std::string& why) {
    auto it = byTid_.find(tid);
    if (it == byTid_.end()) return;
    StartedRelay& relay = relays_[it->second];
    byTid_.erase(it);
    if (hosts_[relay.host].state == HostState::InUse) vm_.Kill(tid);
    StopSignals::ForgetWorker(relay.pid);
    Lose(relay, cause, "on " + relay.record.host + " " + why + "; taken as lost");
}

// Its workers go with it: they lose their parent and end, as they would with a flat run's
// coordinator. The place gets a new relay with fresh seeds, on its host while that is open.
void RelayFleet::Lose(StartedRelay& relay, LostBy cause, const std::string& what) {
    deadlines_.Forget(relay.record.tid);
    const double now = clock_.Elapsed();
    relay.record.endedAt = now;
    relay.record.lost = true;
    const Place& lostPlace = places_[static_cast<size_t>(relay.place)];
    const int workersLost = workers_.LoseSlots(lostPlace.firstSlot, lostPlace.workers, cause, now);
    Recount();
    const std::optional<int> slot = slots_.SlotOf(relay.record.tid);
    if (!slot) return;
    Place& place = places_[static_cast<size_t>(*slot)];
    const WorkerSlots::AfterLoss after = slots_.Lost(*slot, now);
    std::string line = Fixed("%.2f s: ", now) + Label(relay) + " " + what + " after " +
                       std::to_string(relay.record.summaries) + " summaries, with " +
                       std::to_string(workersLost) + " workers; ";
    if (after == WorkerSlots::AfterLoss::Refill) {
        ++place.restarts;
        line += "starting a new relay with fresh seeds";
    } else {
        line += "relay " + std::to_string(*slot + 1) + " was lost " +
                std::to_string(WorkerSlots::kMostLosses) +
                " times within a minute and is not restarted";
    }
    output_.Tell(line, cause != LostBy::HostSilence && cause != LostBy::HostDeleted);
}

void RelayFleet::OnOutput(int task, const std::string& text) {
    std::string who = TidText(task);
    if (const WorkerRecord* worker = workers_.Find(task)) {
        who = "worker " + std::to_string(worker->slot) + " (" + TidText(task) + ")";
    } else if (const StartedRelay* relay = Find(task)) {
        who = Label(*relay);
    }
    std::string& pending = partial_[task];
    output_.WorkerOutput(who, pending, text);
    if (text.empty()) partial_.erase(task);
}

bool RelayFleet::OnOther(const Message& message) {
    if (message.tag != kRelayTag) return false;
    StartedRelay* relay = Find(message.source);
    if (relay == nullptr) return false;
    RelayMessage said;
    if (!TakeRelayMessage(said)) {
        wxLogWarning("a message from %s could not be read", Label(*relay));
        return true;
    }
    const bool current = byTid_.count(message.source) != 0;
    switch (said.kind) {
        case RelayKind::Line:
            if (said.how == RelayLine::Log)
                output_.LogWorkers(said.text);
            else if (said.how == RelayLine::WarningOnly)
                wxLogWarning("%s", said.text);
            else
                output_.Tell(said.text, said.how == RelayLine::Warn);
            break;
        case RelayKind::Figures:
            if (current || stopping_) {
                relay->record.reports = said.reports;
                workers_.Told(said.workers, relay->record.host, relay->host);
                Recount();
            }
            break;
        case RelayKind::SeedsWanted:
            if (current && !stopping_) {
                std::vector<std::uint32_t> seeds;
                for (int i = 0; i < std::min(said.count, 1000); ++i)
                    seeds.push_back(seeds_->Next());
                SendRelaySeeds(message.source, seeds);
            }
            break;
        case RelayKind::Flight:
            if (flightWriter_ != nullptr &&
                !flight_.Add(*flightWriter_, message.source, said.text,
                             [this](int tid) { return workers_.IndexOf(tid); }))
                wxLogWarning("the flight record from %s is cut short; the rest is passed over",
                             Label(*relay));
            break;
        case RelayKind::BestBy:
            relay->bestBy = said.text;
            break;
        default:
            break;
    }
    return true;
}

// The hosts' figures and the run's report count follow the workers' records.
void RelayFleet::Recount() {
    workers_.Count(hosts_, clock_.Elapsed());
    RunRecord& record = output_.Record();
    record.reports = std::max(record.reports, workers_.Reports());
}

void RelayFleet::BeginStop() {
    stopping_ = true;
    for (int slot = 0; slot < slots_.Count(); ++slot) slots_.Ended(slot);
    for (auto& [tid, index] : byTid_) SendRelayStop(tid);
}

void RelayFleet::FinishStop(double now) {
    const bool atOnce = StopSignals::Requests() >= 2;
    for (auto& [tid, index] : byTid_) {
        StartedRelay& relay = relays_[index];
        relay.record.endedAt = now;
        if (vm_.IsLocal(tid) && relay.pid > 0 && kill(relay.pid, SIGKILL) == 0) {
            if (!atOnce) wxLogWarning("%s did not confirm its end; killed", Label(relay));
            RemoveTaskFiles(relay.pid);
        } else if (!atOnce) {
            vm_.Kill(tid);
            wxLogWarning("%s did not confirm its end", Label(relay));
        }
        StopSignals::ForgetWorker(relay.pid);
    }
    byTid_.clear();
    workers_.StopAll(now);
    Recount();
}

}  // namespace coordinator

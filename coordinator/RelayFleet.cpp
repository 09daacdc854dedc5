/*
 * Keeps the master's relays going as tasks in slots and turns what they send into the run's
 * figures. SetUp has to come first: it lays out the places, one per slot, that Start then spawns
 * relays for. Summaries come in through Heard and Reported, the other relay messages through
 * OnOther, whose Figures fill workers_; Recount then carries those records into the hosts' figures
 * and the run's report count. When a relay is lost, RecordLoss gives up its workers too, and
 * SlotAfterLoss readies the place for another. BeginStop sets stopping_, which changes how later
 * messages are taken, and FinishStop closes the records.
 */
#include "coordinator/RelayFleet.h"

#include <pvm3.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdlib>

#include "coordinator/ExitStatus.h"
#include "coordinator/RelayArgs.h"
#include "coordinator/RelayLink.h"
#include "problem/Odleglosc.h"
#include "vm/Placement.h"

namespace coordinator {

namespace {

// A relay's first summary waits for its own start, its workers' starts and their first period;
// after that it sends one at least every second, whatever the size.
Deadlines::Rules RelayRules() {
    Deadlines::Rules rules;
    rules.firstReportHere = 8 + Deadlines::PeriodAllowance(Cities());
    rules.firstReport = 15 + Deadlines::PeriodAllowance(Cities());
    return rules;
}

}  // namespace

RelayFleet::RelayFleet(VirtualMachine& vm, RunOutput& reporter, const RunClock& clock)
    : TaskFleet(vm, reporter, clock, RelayRules()) {}

void RelayFleet::SetUp(const RunPlan& plan, const std::vector<HostRecord>& hosts, int workers,
                       int relays) {
    // Kept by address: the plan has to outlive the fleet, since Start reads its options and paths
    // at later restarts too.
    plan_ = &plan;
    hosts_ = hosts;
    // One stream of seeds serves all the relays, so which seeds a relay gets depends on the order
    // in which relays start and ask for more.
    seeds_.emplace(plan.options.seed);
    places_ = PlaceRelays(hosts_, workers, relays);
    // As many slots as places, so that a slot number is also an index into places_.
    slots_ = WorkerSlots(static_cast<int>(places_.size()));
    wxLogVerbose("%zu relays for %d workers", places_.size(), workers);
}

// In the order they were started, ended ones included: a place whose relay was replaced appears
// once for each relay it had.
std::vector<RelayRecord> RelayFleet::RelayRecords() const {
    std::vector<RelayRecord> records;
    for (const StartedRelay& r : relays_) records.push_back(r.record);
    return records;
}

std::string RelayFleet::Label(const StartedRelay& relay) const {
    return "relay " + std::to_string(relay.place + 1) + " (" + TidText(relay.record.tid) + ")";
}

// Searches from the newest back, so that the later relay wins if a tid occurs twice. Ended relays
// are found too; a caller that needs a live one checks running_. The pointer holds until Start
// adds to relays_.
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
    // Closed hosts stay in the list, marked as not open, so that the index NextHost returns fits
    // hosts_.
    std::vector<HostShare> shares;
    for (const HostRecord& h : hosts_)
        shares.push_back(
            HostShare{h.WorkerWeight(), h.workersRunning, h.state == HostState::InUse});
    return NextHost(shares);
}

// True lets the run go on, which does not mean that a relay was started: the place may have been
// given up, or its host left out while another is open.
bool RelayFleet::Start(int slot) {
    Place& place = places_[static_cast<size_t>(slot)];
    const double before = clock_.Elapsed();
    const std::optional<size_t> at = OpenHostFor(place);
    if (!at) {
        // Ended before InService is asked, so that this slot no longer counts; the run fails when
        // no other slot is left in service.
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
    // The move is kept in the place, so a later restart looks at the new host first and does not
    // return to the old one by itself.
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
    // Set anew for each spawn because the value depends on the host: the snapshot on the master's
    // own, the export elsewhere.
    setenv("TABU48_INSTANCE",
           (host.master ? plan_->instanceSnapshot : plan_->instanceExport).c_str(), 1);
    // The relay is spawned as the worker is: by the same path, or by name from ep= folders.
    const std::string program = host.worker[0] == '/' ? plan_->relayPath : kRelayProgram;
    std::string error;
    int status = 0;
    const int tid = vm_.Spawn(program, RelayCommandLine(args), hosts_.size() > 1 ? host.name : "",
                              error, status);
    // Read again after the spawn, which can take a while: startedAt counts from here, whereas the
    // relay was handed the time from before it.
    const double now = clock_.Elapsed();
    // No relay is recorded and the slot is not ended here. The host is left out before OpenHostFor
    // is asked, so that the answer reflects its new state.
    if (tid == 0 && VirtualMachine::HostCannotRun(status)) {
        const std::string reason = LeaveOut(host, "the relay " + program, status, now);
        wxLogWarning("host %s: %s; no workers there", host.name, reason);
        if (!OpenHostFor(place)) return CannotStart("a relay", error);
        return true;
    }
    if (tid == 0) return SpawnFailed(slot, "a relay", error, now).has_value();
    StartedRelay relay;
    relay.place = slot;
    relay.host = place.host;
    relay.record.host = host.name;
    relay.record.tid = tid;
    relay.record.workers = place.workers;
    relay.record.restarts = place.restarts;
    relay.record.startedAt = now;
    // relays_.size() is the index the relay is about to get, so it must be added right after
    // Watch, with nothing put into relays_ in between.
    relay.pid = Watch(slot, tid, place.host, relays_.size(), now);
    relays_.push_back(relay);
    // Slots are shown counted from 1: a firstSlot of 8 with 4 workers reads "workers 9 to 12".
    TellStarted(relays_.size() - 1, now,
                host.name + " for workers " + std::to_string(place.firstSlot + 1) + " to " +
                    std::to_string(place.firstSlot + place.workers));
    return true;
}

// Notes that a summary came. After BeginStop, or from a tid that belongs to no relay, it changes
// nothing.
void RelayFleet::Heard(int tid) {
    StartedRelay* relay = stopping_ ? nullptr : Find(tid);
    if (relay == nullptr) return;
    NoteReport();
    ++relay->record.summaries;
    RunRecord& record = output_.Record();
    if (!record.firstReportAt) record.firstReportAt = clock_.Elapsed();
    // A relay no longer in running_ has no deadline to renew, but if its host is under suspicion,
    // the late summary shows that the host still answers.
    if (running_.count(tid) != 0) {
        deadlines_.Heard(tid, clock_.Elapsed());
    } else if (hosts_[relay->host].state == HostState::Suspect) {
        AnswersAgain(relay->host, tid, "a late summary from " + Label(*relay));
    }
}

// Names whoever gets the credit for a summary. The worker's name is the one from the last BestBy
// taken, so that message has to arrive ahead of the summary it belongs to; until one has come, the
// relay's own label stands in.
Fleet::Sender RelayFleet::Reported(int source, bool valid, std::optional<double> ownBest) {
    StartedRelay* relay = Find(source);
    if (relay == nullptr) return Sender{TidText(source), true};
    (void)ownBest;
    if (!valid) return Sender{Label(*relay), true};
    return Sender{relay->bestBy.empty() ? Label(*relay) : relay->bestBy, true};
}

// Its workers go with it: they lose their parent and end, as they would with a flat run's
// coordinator.
std::string RelayFleet::RecordLoss(size_t index, LostBy cause, double now) {
    StartedRelay& relay = relays_[index];
    relay.record.endedAt = now;
    relay.record.lost = true;
    // The workers are given up by the place's range of slots, so the relay itself need not tell
    // which ones it had.
    const Place& place = places_[static_cast<size_t>(relay.place)];
    const int workersLost = workers_.LoseSlots(place.firstSlot, place.workers, cause, now);
    Recount();
    return " after " + std::to_string(relay.record.summaries) + " summaries, with " +
           std::to_string(workersLost) + " workers";
}

// The place gets a new relay with fresh seeds, on its host while that is open.
std::string RelayFleet::SlotAfterLoss(int slot, WorkerSlots::AfterLoss after) {
    if (after == WorkerSlots::AfterLoss::Refill) {
        // Counted on the place because a new relay gets a new record; Start copies the count into
        // it.
        ++places_[static_cast<size_t>(slot)].restarts;
        return "starting a new relay with fresh seeds";
    }
    return "relay " + std::to_string(slot + 1) + " was lost " +
           std::to_string(WorkerSlots::kMostLosses) + " times within a minute and is not restarted";
}

void RelayFleet::EndedWithRun(size_t index, double now) { relays_[index].record.endedAt = now; }

void RelayFleet::OnOutput(int task, const std::string& text) {
    std::string who = TidText(task);
    // Output can come from a relay's worker as well as from a relay, so both records are searched
    // before the bare tid is used.
    if (const WorkerRecord* worker = workers_.Find(task)) {
        who = "worker " + std::to_string(worker->slot) + " (" + TidText(task) + ")";
    } else if (const StartedRelay* relay = Find(task)) {
        who = Label(*relay);
    }
    std::string& pending = partial_[task];
    output_.WorkerOutput(who, pending, text);
    // Erased last: pending refers to this entry, and WorkerOutput still needs it for the closing
    // call with empty text.
    if (text.empty()) partial_.erase(task);
}

// True means the message was dealt with, even if it could not be read; false leaves it to the
// caller.
bool RelayFleet::OnOther(const Message& message) {
    if (message.tag != kRelayTag) return false;
    StartedRelay* relay = Find(message.source);
    if (relay == nullptr) return false;
    RelayMessage said;
    // Reads PVM's current receive buffer, so nothing may receive another message before this.
    if (!TakeRelayMessage(said)) {
        wxLogWarning("a message from %s could not be read", Label(*relay));
        return true;
    }
    const bool current = running_.count(message.source) != 0;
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
            // Figures from a relay already taken as lost are dropped, or they would overwrite the
            // loss noted for its workers. During the stop they are taken from ended relays as
            // well, so that last figures still count.
            if (current || stopping_) {
                relay->record.reports = said.reports;
                workers_.Told(said.workers, relay->record.host, relay->host);
                Recount();
            }
            break;
        case RelayKind::SeedsWanted:
            // Seeds are drawn just for a relay that is still running, so a lost or stopping one
            // does not use up the stream.
            if (current && !stopping_) {
                std::vector<std::uint32_t> seeds;
                for (int i = 0; i < std::min(said.count, 1000); ++i)
                    seeds.push_back(seeds_->Next());
                SendRelaySeeds(message.source, seeds);
            }
            break;
        case RelayKind::Flight:
            // Taken from ended relays too. Workers are looked up by tid in workers_, so the
            // Figures that name a worker have to come before its flight records.
            if (flightWriter_ != nullptr &&
                !flight_.Add(*flightWriter_, message.source, said.text,
                             [this](int tid) { return workers_.IndexOf(tid); }))
                wxLogWarning("the flight record from %s is cut short; the rest is passed over",
                             Label(*relay));
            break;
        case RelayKind::BestBy:
            relay->bestBy = said.text;
            break;
        // Bye needs nothing done here, and the kinds meant for relays are passed over likewise.
        default:
            break;
    }
    return true;
}

// The hosts' figures and the run's report count follow the workers' records.
void RelayFleet::Recount() {
    workers_.Count(hosts_, clock_.Elapsed());
    RunRecord& record = output_.Record();
    // The larger value stays, so the run's count does not go back: with 120 noted and 118 counted
    // now, it remains 120.
    record.reports = std::max(record.reports, workers_.Reports());
}

void RelayFleet::BeginStop() {
    stopping_ = true;
    // With its slots ended first, no relay lost during the stop is replaced.
    for (int slot = 0; slot < slots_.Count(); ++slot) slots_.Ended(slot);
    // Through the daemons: a relay this coordinator has no direct route to yet would first have to
    // answer for one, and a relay busy starting its workers answers late (25 relays' stops took
    // 2.6 s in a run of 200 workers on 2 processors).
    const int route = pvm_setopt(PvmRoute, PvmDontRoute);
    for (const auto& [tid, task] : running_) SendRelayStop(tid);
    // pvm_setopt returned the earlier route, which is put back so that later sends go as before.
    pvm_setopt(PvmRoute, route);
}

// The relays are closed first, then their workers at the same time; Recount comes last so that it
// sees the final records.
void RelayFleet::FinishStop(double now) {
    TaskFleet::FinishStop(now);
    workers_.StopAll(now);
    Recount();
}

}  // namespace coordinator

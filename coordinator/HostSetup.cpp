#include "coordinator/HostSetup.h"

#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "coordinator/RelayLink.h"
#include "exchange/PvmErrors.h"
#include "vm/MasterAddress.h"
#include "vm/Probe.h"

namespace coordinator {

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const HostEntry* Listed(const RunPlan& plan, const std::string& name) {
    if (!plan.hosts) return nullptr;
    for (const HostEntry& host : plan.hosts->hosts) {
        if (host.name == name) return &host;
    }
    return nullptr;
}

std::string Where(const RunPlan& plan, const HostEntry& host) {
    return plan.hosts->path + ":" + std::to_string(host.line);
}

bool InTable(const std::vector<VirtualMachine::Host>& table, const std::string& name) {
    return std::any_of(table.begin(), table.end(),
                       [&](const VirtualMachine::Host& h) { return h.name == name; });
}

// The hostfile's hosts that are meant to run but are not in the virtual machine.
std::vector<const HostEntry*> Missing(const RunPlan& plan,
                                      const std::vector<VirtualMachine::Host>& table) {
    std::vector<const HostEntry*> missing;
    for (const HostEntry& host : plan.hosts->hosts) {
        if (!host.deferred && !InTable(table, host.name)) missing.push_back(&host);
    }
    return missing;
}

void JoinListedHosts(VirtualMachine& vm, const RunPlan& plan,
                     const std::function<bool()>& stopped) {
    if (!plan.hosts) return;
    std::vector<VirtualMachine::Host> table = vm.Hosts();
    if (vm.StartedDaemon()) {
        // The daemon started the file's hosts itself; they may still be entering its table.
        const Clock::time_point start = Clock::now();
        while (!Missing(plan, table).empty() && Since(start) < kJoinWait && !stopped()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            table = vm.Hosts();
        }
    }
    std::vector<const HostEntry*> missing = Missing(plan, table);
    if (missing.empty() || stopped()) return;
    // Adding them (again) is also how PVM tells why one cannot join.
    std::vector<int> infos;
    int status = 0;
    for (int attempt = 1;; ++attempt) {
        std::vector<std::string> lines;
        for (const HostEntry* host : missing) lines.push_back(AddHostLine(*host));
        wxLogVerbose("adding %zu %s from %s", missing.size(),
                     missing.size() == 1 ? "host" : "hosts", plan.hosts->path);
        if (vm.AddHosts(lines, infos, status)) break;
        // Refused whole while the daemon (or another task) is still adding hosts: once more
        // when that is over, with the ones still missing.
        if (VirtualMachine::AlreadyIn(status) && attempt == 1 && !stopped()) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            missing = Missing(plan, vm.Hosts());
            if (missing.empty()) return;
            continue;
        }
        wxLogWarning("cannot add the hosts of %s (%s); going on with the virtual machine as it is",
                     plan.hosts->path,
                     VirtualMachine::AlreadyIn(status)
                         ? std::string("another task is adding hosts right now")
                         : PvmAddHostErrorText(status));
        return;
    }
    for (size_t i = 0; i < missing.size(); ++i) {
        const int info = infos[i];
        if (info > 0) {
            wxLogVerbose("host %s joined", missing[i]->name);
        } else if (!VirtualMachine::AlreadyIn(info)) {
            wxLogWarning("host %s (%s) cannot join: %s; going on without it", missing[i]->name,
                         Where(plan, *missing[i]), PvmAddHostErrorText(info));
        }
    }
}

std::string ErrnoText(int error) { return std::strerror(error); }

void LeaveOut(HostRecord& host, const std::string& reason) {
    host.state = HostState::LeftOut;
    host.reason = reason;
    wxLogWarning("host %s: %s; no workers there", host.name, reason);
}

// A probe on its way, and what it did so far.
struct Probing {
    size_t host = 0;
    int tid = 0;
    bool answered = false;
    double endedAt =
        -1;            // its exit notice came; an answer sent just before may still be on its way
    std::string said;  // what it printed: a loader's complaint tells why it could not run
};

// What the probe checks on host: the worker (unless the daemon looks it up in ep= folders, where
// no path can find it), the instance file, and the relay wherever one goes with the worker.
std::vector<std::string> ProbeArguments(const RunPlan& plan, const HostRecord& host) {
    const std::string worker = host.worker[0] == '/' ? host.worker : "-";
    const std::string instance = plan.instanceExport.empty() ? "-" : plan.instanceExport;
    // With --relays off no relay is needed.
    const std::string relay =
        plan.options.relays != 0 && worker != "-" && !plan.relayPath.empty() ? plan.relayPath : "-";
    return {worker, instance, relay};
}

std::string CannotStart(const std::string& probe, int status) {
    std::string reason = "cannot start " + probe + " there (" + PvmErrorText(status) + ")";
    if (VirtualMachine::NoSuchFile(status))
        reason += "; install " + std::string(kProbeProgram) +
                  " and the worker there at the same paths as here" +
                  (probe[0] == '/' ? "" : ", or in a folder its ep= names");
    return reason;
}

// One probe on every host but this one; a host where none can start is left out at once.
std::vector<Probing> StartProbes(VirtualMachine& vm, const RunPlan& plan,
                                 std::vector<HostRecord>& hosts,
                                 const std::vector<const HostEntry*>& entries) {
    std::vector<Probing> probes;
    for (size_t i = 0; i < hosts.size(); ++i) {
        HostRecord& host = hosts[i];
        if (host.master) continue;
        const std::string probe = SpawnName(plan.probePath, entries[i]);
        std::string error;
        int status = 0;
        const int tid = vm.Spawn(probe, ProbeArguments(plan, host), host.name, error, status);
        if (tid == 0) {
            LeaveOut(host, CannotStart(probe, status));
            continue;
        }
        vm.Watch(tid);
        probes.push_back(Probing{i, tid, false, -1, ""});
    }
    return probes;
}

Probing* Find(std::vector<Probing>& probes, int tid) {
    for (Probing& p : probes) {
        if (p.tid == tid) return &p;
    }
    return nullptr;
}

// Every probe has answered, or ended long enough ago for an answer it sent to have come.
bool Settled(const std::vector<Probing>& probes, double now) {
    return std::all_of(probes.begin(), probes.end(), [&](const Probing& p) {
        return p.answered || (p.endedAt >= 0 && now - p.endedAt > 1);
    });
}

// The answer that came `now` seconds into the probing: the host's processors, and whether it
// can run workers.
void JudgeAnswer(VirtualMachine& vm, const RunPlan& plan, HostRecord& host, double now) {
    VirtualMachine::ProbeAnswer answer;
    if (!vm.TakeProbe(answer)) {
        LeaveOut(host, "its " + std::string(kProbeProgram) +
                           " answered in a form this tabu48 does not read (another version?)");
        return;
    }
    wxLogVerbose("host %s (its own name %s): %d processors, probed in %.3f s", host.name,
                 answer.hostName, answer.processors, now);
    host.processors = std::max(answer.processors, 1);
    std::string verdict = ProbeVerdict(answer, host.worker, plan.instanceExport, plan.fileDigest);
    if (verdict.empty() && answer.relay != 0 && answer.relay != kNotChecked)
        verdict = "the relay " + plan.relayPath + " is not an executable file there (" +
                  ErrnoText(answer.relay) + ")";
    if (!verdict.empty()) LeaveOut(host, verdict);
}

// Takes the probes' messages until they are settled, the wait is over or the run is stopped,
// judging each answer as it comes. False when the daemon is gone.
bool AwaitAnswers(VirtualMachine& vm, const RunPlan& plan, std::vector<HostRecord>& hosts,
                  std::vector<Probing>& probes, const std::function<bool()>& stopped) {
    const Clock::time_point start = Clock::now();
    while (!Settled(probes, Since(start)) && Since(start) < kProbeWait && !stopped()) {
        const Message message = vm.Receive(0.1);
        const double now = Since(start);
        switch (message.kind) {
            case Message::Kind::Probe:
                if (Probing* p = Find(probes, message.source); p != nullptr && !p->answered) {
                    p->answered = true;
                    JudgeAnswer(vm, plan, hosts[p->host], now);
                }
                break;
            case Message::Kind::ExitNotice:
                if (Probing* p = Find(probes, message.task)) p->endedAt = now;
                break;
            case Message::Kind::Output:
                if (Probing* p = Find(probes, message.task)) p->said += message.text;
                break;
            case Message::Kind::Failure:
                return false;
            default:
                break;
        }
    }
    return true;
}

std::string LastLine(std::string said) {
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    if (const std::string::size_type newline = said.rfind('\n'); newline != std::string::npos)
        said = said.substr(newline + 1);
    return said;
}

// The hosts whose probe never answered: it ended without a word, or it is silent still and is
// killed, unless the run is being stopped and the wait was cut short.
void JudgeSilence(VirtualMachine& vm, std::vector<HostRecord>& hosts,
                  const std::vector<Probing>& probes, const std::function<bool()>& stopped) {
    for (const Probing& p : probes) {
        if (p.answered) continue;
        const std::string said = LastLine(p.said);
        if (p.endedAt >= 0) {
            LeaveOut(hosts[p.host], std::string(kProbeProgram) + " ended there without answering" +
                                        (said.empty() ? "" : " (it said: " + said + ")"));
        } else if (!stopped()) {
            LeaveOut(hosts[p.host], std::string(kProbeProgram) + " did not answer within " +
                                        std::to_string(static_cast<int>(kProbeWait)) + " s");
            vm.Kill(p.tid);
        }
    }
}

void Probe(VirtualMachine& vm, const RunPlan& plan, std::vector<HostRecord>& hosts,
           const std::vector<const HostEntry*>& entries, const std::function<bool()>& stopped) {
    std::vector<Probing> probes = StartProbes(vm, plan, hosts, entries);
    if (probes.empty()) return;
    // Without its daemon the run finds out at once; nothing here is left to judge.
    if (!AwaitAnswers(vm, plan, hosts, probes, stopped)) return;
    JudgeSilence(vm, hosts, probes, stopped);
}

}  // namespace

std::string ProbeVerdict(const VirtualMachine::ProbeAnswer& answer, const std::string& worker,
                         const std::string& instance, const std::string& digest) {
    if (answer.worker == kWorkerIsCoordinator || answer.worker == kWorkerIsRelay)
        return "the worker " + worker + " is the same file as " +
               (answer.worker == kWorkerIsCoordinator ? kCoordinatorProgram : kRelayProgram) +
               " there, not a worker";
    if (answer.worker != 0 && answer.worker != kNotChecked)
        return "the worker " + worker + " is not an executable file there (" +
               ErrnoText(answer.worker) + ")";
    if (instance.empty()) return "";
    if (answer.instance == kNotChecked)
        return "the instance " + instance + " was not checked there";
    if (answer.instance != 0)
        return "cannot read the instance " + instance + " there (" + ErrnoText(answer.instance) +
               ")";
    if (answer.digest != digest) return "its " + instance + " differs from this machine's copy";
    return "";
}

std::vector<std::string> DaemonArgs(const RunPlan& plan, std::string& how) {
    std::vector<std::string> args;
    std::vector<std::string> names;
    if (plan.hosts) {
        for (const HostEntry& host : plan.hosts->hosts) {
            if (!host.deferred)
                names.push_back(host.Option("ip").empty() ? host.name : host.Option("ip"));
        }
    }
    const MasterAddress master = ChooseMasterAddress(plan.options.masterAddress, names);
    if (!master.address.empty()) args.push_back("-n" + master.address);
    how = master.how;
    if (plan.hosts) args.push_back(plan.hosts->path);
    return args;
}

bool OpenVirtualMachine(VirtualMachine& vm, const RunPlan& plan, std::string& error) {
    for (const std::string& set : PrepareEnvironment())
        wxLogVerbose(
            "set %s for PVM%s", set,
            set.rfind("PVM_ALLOW_ROOT", 0) == 0 ? " (PVM refuses to run as root without it)" : "");
    std::string how;
    const std::vector<std::string> daemonArgs = DaemonArgs(plan, how);
    if (!vm.Open(error, daemonArgs)) return false;
    std::string with;
    for (const std::string& arg : daemonArgs) with += " " + arg;
    if (vm.StartedDaemon()) {
        wxLogVerbose("started a PVM daemon (%s)%s; it is halted at the end", DaemonFile(),
                     with.empty() ? "" : " as pvmd" + with);
        if (!how.empty()) wxLogVerbose("master address: %s", how);
    } else {
        wxLogVerbose("joined the running PVM daemon (%s); it is left running", DaemonFile());
        if (!how.empty()) wxLogVerbose("(it was not started here, so pvmd%s was not used)", with);
    }
    wxLogVerbose("coordinator task %s", TidText(vm.Tid()));
    return true;
}

std::vector<HostRecord> SetUpHosts(VirtualMachine& vm, const RunPlan& plan,
                                   const std::function<bool()>& stopped) {
    JoinListedHosts(vm, plan, stopped);
    const int own = vm.OwnHost();
    std::vector<HostRecord> hosts;
    std::vector<const HostEntry*> entries;
    for (const VirtualMachine::Host& h : vm.Hosts()) {
        HostRecord host;
        host.name = h.name;
        host.dtid = h.dtid;
        host.arch = h.arch;
        host.master = h.dtid == own;
        const HostEntry* entry = host.master ? nullptr : Listed(plan, h.name);
        host.worker = host.master ? plan.workerPath : SpawnName(plan.workerPath, entry);
        if (host.master) host.processors = plan.localProcessors;
        // This machine first: it is the one place sure to run workers.
        const auto at = host.master ? hosts.begin() : hosts.end();
        entries.insert(entries.begin() + (at - hosts.begin()), entry);
        hosts.insert(at, host);
    }
    if (hosts.empty()) {
        // pvm_config failed: the daemon is going or gone, which the run notices at once.
        HostRecord host;
        host.name = "this machine";
        host.dtid = own;
        host.master = true;
        host.worker = plan.workerPath;
        host.processors = plan.localProcessors;
        hosts.push_back(host);
        entries.push_back(nullptr);
    }
    if (hosts.size() > 1) Probe(vm, plan, hosts, entries, stopped);
    for (const HostRecord& host : hosts) {
        if (!host.master && host.state == HostState::InUse) vm.WatchHost(host.dtid);
    }
    return hosts;
}

}  // namespace coordinator

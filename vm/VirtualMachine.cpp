#include "vm/VirtualMachine.h"

#include <fcntl.h>
#include <pvm3.h>
#include <signal.h>
#include <unistd.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "exchange/PvmErrors.h"
#include "vm/DaemonMarker.h"
#include "vm/DaemonStart.h"
#include "vm/DeadRuns.h"
#include "vm/TaskTree.h"

namespace coordinator {

namespace {

// VirtualMachines of this process opened and not yet closed: the last to close decides for the
// process whether the daemon stays.
int gOpened = 0;

// Seconds a daemon whose start was cut short may take to come up after all: it writes its address
// within a fraction of a second, unless its hostfile is slow to read.
constexpr double kLateStartWait = 10;

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Runs f with standard input and error on /dev/null: libpvm prints its own complaints about a
// daemon it cannot reach, and the daemon started meanwhile must not hold on to our terminal or
// to the pipe a caller reads our errors from.
template <typename F>
int Quietly(F f) {
    std::fflush(stderr);
    const int savedIn = dup(0), savedErr = dup(2);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 2);
        close(null);
    }
    const int result = f();
    if (savedIn >= 0) {
        dup2(savedIn, 0);
        close(savedIn);
    }
    if (savedErr >= 0) {
        dup2(savedErr, 2);
        close(savedErr);
    }
    return result;
}

// The tasks of the daemon in PVM_TMP that no run that is gone can have left there (see
// TasksOfOthers); the daemon is joined for the look, and left again. A task whose process here
// has ended is gone, even if the daemon has not taken it off its table yet.
std::vector<int> TasksOfOthersInDaemon() {
    const int self = Quietly([] { return pvm_mytid(); });
    if (self < 0) return {};
    const int ownHost = pvm_tidtohost(self);
    std::vector<TaskEntry> tasks;
    int count = 0;
    pvmtaskinfo* info = nullptr;
    if (pvm_tasks(0, &count, &info) >= 0 && info != nullptr) {
        for (int i = 0; i < count; ++i) {
            const TaskEntry task{info[i].ti_tid, info[i].ti_ptid, info[i].ti_pid, info[i].ti_host};
            if (task.host != ownHost || IsRunning(task.pid)) tasks.push_back(task);
        }
    }
    pvm_exit();
    std::vector<int> others;
    for (const TaskEntry& task : SortTasks(tasks, self, {}).others) others.push_back(task.tid);
    return others;
}

}  // namespace

VirtualMachine::~VirtualMachine() { Close(); }

bool VirtualMachine::Open(std::string& error, const std::vector<std::string>& daemonArgs) {
    pvm_setopt(PvmAutoErr, 0);
    // A series holds the machine while each of its runs opens and closes its own: this process
    // is in already, and the marker says so.
    if (gOpened > 0) {
        if (!JoinOrStart(error, daemonArgs)) return false;
        opened_ = true;
        ++gOpened;
        return true;
    }
    DaemonLock lock;
    if (const std::string cleared = ClearDaemonOfDeadRuns(TasksOfOthersInDaemon); !cleared.empty())
        wxLogWarning("%s", cleared);
    if (!JoinOrStart(error, daemonArgs)) return false;
    opened_ = true;
    ++gOpened;
    if (startedDaemon_) {
        if (daemonPid_ > 0 && !WriteMarker(DaemonMarker{daemonPid_, {getpid()}})) {
            const std::string why = MarkerProblem();
            wxLogWarning(
                "cannot write %s%s: should this run be killed, the next will take its "
                "daemon %d for one you started, and leave it running",
                MarkerFile(), why.empty() ? "" : " (it " + why + ")", daemonPid_);
        }
    } else if (std::optional<DaemonMarker> marker = ReadMarker();
               marker && marker->daemon == AddressPid()) {
        marker->runs.push_back(getpid());
        WriteMarker(*marker);
    }
    return true;
}

bool VirtualMachine::JoinOrStart(std::string& error, const std::vector<std::string>& daemonArgs) {
    startFailed_ = false;
    const std::string file = DaemonFile();
    if (access(file.c_str(), F_OK) == 0) {
        // libpvm retries a dead address for about twelve seconds; a socket that is gone or a
        // daemon process that is gone tells the same at once.
        const std::string address = DaemonAddress();
        if (!address.empty() && address[0] == '/' &&
            (access(address.c_str(), F_OK) != 0 || DaemonPid() == 0)) {
            error = "PVM: " + file +
                    " is left from a daemon that no longer runs; if no PVM of yours is " +
                    "running, remove it (rm " + file + ") and start again";
            return false;
        }
        const int tid = Quietly([] { return pvm_mytid(); });
        if (tid > 0) {
            tid_ = tid;
            return true;
        }
        error = "PVM: " + file + " is left from a daemon that no longer answers (" +
                PvmErrorText(tid) + "); if no PVM of yours is running, remove it (rm " + file +
                ") and start again";
        return false;
    }
    std::vector<std::string> args = daemonArgs;
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // With a hostfile this returns once the hosts it lists have joined or failed to.
    int started = Quietly([&] {
        const DaemonFileLimit limit;
        return pvm_start_pvmd(static_cast<int>(args.size()), argv.data(), 1);
    });
    // A signal that stops the run cuts the wait for the daemon short, not its start: once it is
    // up it is this run's, halted at the end like any it starts.
    if (started < 0 && started != PvmDupHost && AwaitStartedDaemon(kLateStartWait) > 0) started = 0;
    if (started < 0 && started != PvmDupHost) {
        startFailed_ = true;
        const std::string log = PvmTmp() + "/pvml." + std::to_string(getuid());
        std::string with;
        for (const std::string& arg : daemonArgs) with += " " + arg;
        error = "PVM: cannot start the daemon" + (with.empty() ? "" : " (pvmd" + with + ")") +
                " (" + PvmErrorText(started) + "); check PVM_ROOT=" + EnvOr("PVM_ROOT", "") +
                " holds lib/pvmd, and see " + log;
        if (geteuid() == 0) error += " (as root PVM needs PVM_ALLOW_ROOT=yes)";
        return false;
    }
    startedDaemon_ = started == 0;
    if (startedDaemon_) daemonPid_ = DaemonPid();
    const int tid = Quietly([] { return pvm_mytid(); });
    if (tid < 0) {
        error = "PVM: the daemon started but does not answer (" + PvmErrorText(tid) + ")";
        return false;
    }
    tid_ = tid;
    return true;
}

void VirtualMachine::Export(const std::string& name) {
    pvm_export(const_cast<char*>(name.c_str()));
}

bool VirtualMachine::Join(std::string& error) {
    pvm_setopt(PvmAutoErr, 0);
    const int tid = pvm_mytid();
    if (tid < 0) {
        error = "PVM: cannot reach the daemon (" + PvmErrorText(tid) + ")";
        return false;
    }
    tid_ = tid;
    return true;
}

int VirtualMachine::Parent() {
    const int parent = pvm_parent();
    return parent > 0 ? parent : 0;
}

void VirtualMachine::Configure(int outputTo) {
    pvm_setopt(PvmOutputTid, outputTo > 0 ? outputTo : tid_);
    pvm_setopt(PvmOutputCode, kOutputTag);
    // Round trips through the daemon take about twice as long, and a worker waits for each one.
    pvm_setopt(PvmRoute, PvmRouteDirect);
}

std::vector<VirtualMachine::Host> VirtualMachine::Hosts() const {
    std::vector<Host> hosts;
    int count = 0, arches = 0;
    pvmhostinfo* info = nullptr;
    if (pvm_config(&count, &arches, &info) < 0 || info == nullptr) return hosts;
    for (int i = 0; i < count; ++i) {
        Host host;
        host.name = info[i].hi_name != nullptr ? info[i].hi_name : "";
        host.dtid = info[i].hi_tid;
        host.arch = info[i].hi_arch != nullptr ? info[i].hi_arch : "";
        host.speed = info[i].hi_speed;
        hosts.push_back(host);
    }
    return hosts;
}

int VirtualMachine::OwnHost() const { return tid_ > 0 ? pvm_tidtohost(tid_) : 0; }

bool VirtualMachine::AddHosts(const std::vector<std::string>& lines, std::vector<int>& infos,
                              int& status) {
    infos.assign(lines.size(), 0);
    if (lines.empty()) return true;
    std::vector<std::string> texts = lines;
    std::vector<char*> names;
    for (std::string& text : texts) names.push_back(text.data());
    status = Quietly(
        [&] { return pvm_addhosts(names.data(), static_cast<int>(names.size()), infos.data()); });
    // Below 1 with every info still 0: the call itself failed (another task adding hosts, or
    // no daemon), not one host.
    if (status < 0) {
        for (const int info : infos) {
            if (info != 0) return true;
        }
        return false;
    }
    return true;
}

bool VirtualMachine::AlreadyIn(int info) { return info == PvmDupHost || info == PvmAlready; }

bool VirtualMachine::HostCannotRun(int status) {
    return status == PvmNoFile || status == PvmNoHost || status == PvmHostFail ||
           status == PvmCantStart || status == PvmDenied;
}

bool VirtualMachine::HostGone(int status) { return status == PvmNoHost; }

bool VirtualMachine::NoSuchFile(int status) { return status == PvmNoFile; }

int VirtualMachine::Spawn(const std::string& program, const std::vector<std::string>& args,
                          const std::string& host, std::string& error, int& status) {
    std::vector<std::string> texts = args;
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::string where = host;
    int tid = 0;
    const int count =
        pvm_spawn(const_cast<char*>(program.c_str()), args.empty() ? nullptr : argv.data(),
                  host.empty() ? PvmTaskDefault : PvmTaskHost,
                  host.empty() ? nullptr : where.data(), 1, &tid);
    if (count == 1 && tid > 0) {
        spawned_.insert(tid);
        return tid;
    }
    status = count < 0 ? count : tid;
    error = "cannot start " + program + (host.empty() ? "" : " on " + host) + " (" +
            PvmErrorText(status) + ")";
    return 0;
}

void VirtualMachine::Watch(int tid) { pvm_notify(PvmTaskExit, kExitTag, 1, &tid); }

void VirtualMachine::WatchHost(int dtid) { pvm_notify(PvmHostDelete, kHostTag, 1, &dtid); }

int VirtualMachine::PidOf(int tid) {
    int count = 0;
    pvmtaskinfo* info = nullptr;
    if (pvm_tasks(tid, &count, &info) < 0 || count < 1 || info == nullptr) return 0;
    for (int i = 0; i < count; ++i) {
        if (info[i].ti_tid != tid) continue;
        // Its socket files outlive it when it is killed; they are removed when this program
        // leaves.
        if (spawned_.count(tid) > 0 && IsLocal(tid)) spawnedPids_[tid] = info[i].ti_pid;
        return info[i].ti_pid;
    }
    return 0;
}

bool VirtualMachine::IsLocal(int tid) const {
    const int host = pvm_tidtohost(tid);
    return host >= 0 && host == pvm_tidtohost(tid_);
}

void VirtualMachine::Kill(int tid) {
    if (tid > 0) pvm_kill(tid);
}

std::vector<TaskEntry> VirtualMachine::Tasks() const {
    std::vector<TaskEntry> tasks;
    int count = 0;
    pvmtaskinfo* info = nullptr;
    if (pvm_tasks(0, &count, &info) < 0 || info == nullptr) return tasks;
    for (int i = 0; i < count; ++i)
        tasks.push_back(
            TaskEntry{info[i].ti_tid, info[i].ti_ptid, info[i].ti_pid, info[i].ti_host});
    return tasks;
}

void VirtualMachine::Halt() {
    // pvm_halt ends every task of the machine with SIGTERM, this one included unless it ignores
    // the signal; our own handler would take it for a second request to stop.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &previous);
    const int daemon = DaemonPid();
    pvm_halt();
    sigaction(SIGTERM, &previous, nullptr);
    // The next run must not find it still going, nor its marker.
    AwaitEnd({daemon}, 5);
    RemoveMarker();
    // A daemon that died on its own could not clean up (and pvm_halt does not say so).
    ClearDeadDaemonFiles(daemon > 0 ? daemon : daemonPid_);
}

void VirtualMachine::Close() {
    if (tid_ <= 0) return;
    int self = tid_;
    tid_ = 0;
    const bool last = opened_ && --gOpened == 0;
    opened_ = false;
    std::vector<int> pids;
    for (const auto& [tid, pid] : spawnedPids_) pids.push_back(pid);
    std::optional<DaemonLock> lock;
    if (last) lock.emplace();
    const int ownHost = pvm_tidtohost(self);
    const std::vector<TaskEntry> tasks = Tasks();
    // A series' runs each left and joined again: this process may be in under another tid now.
    for (const TaskEntry& task : tasks) {
        if (task.pid == getpid() && task.host == ownHost) self = task.tid;
    }
    const SortedTasks sorted = SortTasks(tasks, self, spawned_);
    std::optional<DaemonMarker> marker = ReadMarker();
    if (marker && marker->daemon != AddressPid()) marker.reset();
    const bool ours = marker.has_value() || startedDaemon_;
    if (last && ours && sorted.others.empty() && (!marker || LiveRuns(*marker, getpid()).empty())) {
        for (const std::vector<TaskEntry>* kind : {&sorted.ours, &sorted.strays}) {
            for (const TaskEntry& task : *kind) {
                if (task.tid != self && task.host == ownHost) pids.push_back(task.pid);
            }
        }
        Halt();
    } else {
        // What this program started must not outlive it in a daemon that stays.
        for (const TaskEntry& task : sorted.ours) {
            if (task.tid == self) continue;
            pvm_kill(task.tid);
            if (task.host == ownHost) pids.push_back(task.pid);
        }
        if (last && marker) {
            marker->runs.erase(std::remove(marker->runs.begin(), marker->runs.end(), getpid()),
                               marker->runs.end());
            WriteMarker(*marker);
        }
        pvm_exit();
    }
    startedDaemon_ = false;
    for (const int pid : AwaitEnd(pids, 3)) kill(pid, SIGKILL);
    AwaitEnd(pids, 1);
    for (const int pid : pids) RemoveTaskFiles(pid);
    RemoveTaskFiles(getpid());
    RemoveFilesOfEndedTasks();
    spawned_.clear();
    spawnedPids_.clear();
}

}  // namespace coordinator

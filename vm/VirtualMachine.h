#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "vm/DaemonFiles.h"
#include "vm/Messages.h"
#include "vm/ReportTransport.h"
#include "vm/TaskTree.h"

namespace coordinator {

// The coordinator's side of PVM: the daemon, its tasks and their notices; the replies travel
// through wxPVM like the workers' reports. Its files and processes are DaemonFiles' business; what
// a message is, Messages'. Above exchange/, three files see pvm3.h: VirtualMachine.cpp,
// vm/ProbeMain.cpp (the probe, which needs PVM alone) and coordinator/RelayLink.cpp (it packs the
// relays' messages into PVM's own buffers).
class VirtualMachine : public ReportTransport {
public:
    using Message = coordinator::Message;

    VirtualMachine() = default;
    ~VirtualMachine() override;
    VirtualMachine(const VirtualMachine&) = delete;
    VirtualMachine& operator=(const VirtualMachine&) = delete;

    // Joins the running daemon, or starts one when none runs, with daemonArgs on its command line
    // (e.g. "-n10.0.0.1" and a hostfile). A daemon that tabu48 runs started and all left without
    // halting is ended first, with a warning. On failure error says what happened and how to fix
    // it, in one line.
    bool Open(std::string& error, const std::vector<std::string>& daemonArgs = {});
    bool StartedDaemon() const { return startedDaemon_; }
    // Open failed because no daemon ran and none could be started (a stop may have cut the start
    // short).
    bool StartFailed() const { return startFailed_; }
    int Tid() const { return tid_; }

    // Every task spawned from now on gets the variable from this environment.
    static void Export(const std::string& name);
    // Takes part as a task spawned into a running virtual machine (a relay): it only joins.
    bool Join(std::string& error);
    // Asks for the children's output as messages (kOutputTag), to this task or to outputTo, and
    // for direct task-to-task routes.
    void Configure(int outputTo = 0);
    // The task that spawned this one (0 for none).
    static int Parent();

    // A host of the virtual machine, as pvm_config tells it.
    struct Host {
        std::string name;
        int dtid = 0;  // its daemon's tid
        std::string arch;
        int speed = 0;
    };
    std::vector<Host> Hosts() const;
    // The daemon tid of this program's own host.
    int OwnHost() const;
    // Adds hosts (pvm_addhosts; each line a name and hostfile options). One info per line: the new
    // host's daemon tid, or PVM's code. false with the code in status when the call itself failed.
    bool AddHosts(const std::vector<std::string>& lines, std::vector<int>& infos, int& status);
    // pvm_addhosts' info for a host that is in the virtual machine already.
    static bool AlreadyIn(int info);
    // What a failed spawn says of its host: it cannot run the program at all (no such file, no
    // such host, the host failing), as opposed to a passing shortage; and that the host is gone.
    static bool HostCannotRun(int status);
    static bool HostGone(int status);
    static bool NoSuchFile(int status);

    // Starts one task of program (an absolute path, or a name the daemon looks up in its ep=
    // folders) with args, on host when it is not empty. Returns its tid, or 0 with error and
    // status (PVM's code) set.
    int Spawn(const std::string& program, const std::vector<std::string>& args,
              const std::string& host, std::string& error, int& status);
    // Asks for a kExitTag notice when tid ends.
    void Watch(int tid);
    // Asks for a kHostTag notice when the host with daemon tid dtid leaves the virtual machine.
    void WatchHost(int dtid);
    // The task's process id, as the daemon knows it (0 unknown).
    int PidOf(int tid);
    // True when the task runs on this machine, where its /proc entry can be read.
    bool IsLocal(int tid) const;
    void Kill(int tid);
    // Waits up to seconds (0: only looks) for the next message. A report stays in PVM's receive
    // buffer, for TakePayload after the reply has gone out.
    Message Receive(double seconds);
    // True when a message is waiting.
    bool Pending() const;
    // Copies the payload of the report just received into bytes. False, with error set, when the
    // message is not one length followed by that many bytes.
    bool TakePayload(std::vector<char>& bytes, std::string& error) override;

    // What a probe found on its host (Probe.h), from the message just received.
    struct ProbeAnswer {
        int processors = 0;
        std::string hostName;
        int worker = 0;    // 0, kNotChecked or an errno
        int instance = 0;  // 0, kNotChecked or an errno
        std::string digest;
        int relay = -1;  // kNotChecked, 0 or an errno
    };
    bool TakeProbe(ProbeAnswer& answer);

    // Sends the payload to tid in the workers' message layout; PVM's status.
    int Reply(int tid, std::vector<char>& payload) override;

    // Leaves the virtual machine, ending the tasks this program started and removing their files.
    // The daemon is halted when a tabu48 run started it and nothing else is in it any more: no
    // other run, no task of the user's.
    void Close();

private:
    bool JoinOrStart(std::string& error, const std::vector<std::string>& daemonArgs);
    std::vector<TaskEntry> Tasks() const;
    void Halt();

    int tid_ = 0;
    bool opened_ = false;    // by Open, not Join: this process takes part in sharing the daemon
    std::set<int> spawned_;  // every task this program started
    std::map<int, int> spawnedPids_;  // their pids, where they run on this machine
    bool startedDaemon_ = false;
    bool startFailed_ = false;
    int daemonPid_ = 0;     // the daemon this program started, when its process id is known
    int messageBytes_ = 0;  // size of the report in the receive buffer
};

}  // namespace coordinator

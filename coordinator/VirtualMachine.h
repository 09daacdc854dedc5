#pragma once

#include <string>
#include <vector>

namespace coordinator {

// The coordinator's side of PVM: the daemon, its tasks and their notices. The one coordinator
// file that sees pvm3.h; the replies travel through wxPVM like the workers' reports.
class VirtualMachine {
public:
    // Message tags. Reports carry 0, as the workers send them.
    static constexpr int kReportTag = 0;
    static constexpr int kExitTag = 1;    // PvmTaskExit notices
    static constexpr int kOutputTag = 2;  // the workers' standard output and error
    static constexpr int kHostTag = 4;    // PvmHostDelete notices (3 is the probe's answer)

    VirtualMachine() = default;
    ~VirtualMachine();
    VirtualMachine(const VirtualMachine&) = delete;
    VirtualMachine& operator=(const VirtualMachine&) = delete;

    // Sets PVM_ROOT when unset and, for root, PVM_ALLOW_ROOT=yes when unset (PVM refuses root
    // otherwise). Returns what it set, for --verbose. Call before Open.
    static std::vector<std::string> PrepareEnvironment();
    // $PVM_TMP/pvmd.<uid> (PVM_TMP defaults to /tmp): where a running daemon leaves its address.
    static std::string DaemonFile();

    // Joins the running daemon, or starts one when none runs, with daemonArgs on its command line
    // (e.g. "-n10.0.0.1" and a hostfile). On failure error says what happened and how to fix it,
    // in one line.
    bool Open(std::string& error, const std::vector<std::string>& daemonArgs = {});
    bool Opened() const { return tid_ > 0; }
    bool StartedDaemon() const { return startedDaemon_; }
    // The process id of the local daemon, read from the socket name in its address file; 0 when
    // it cannot be told. Only for ending it by force when it no longer answers.
    static int DaemonPid();
    int Tid() const { return tid_; }

    // Every task spawned from now on gets the variable from this environment.
    static void Export(const std::string& name);
    // Asks for the children's output as messages (kOutputTag) and for direct task-to-task routes.
    void Configure();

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
    // One line for pvm_addhosts' code about one host.
    static std::string AddHostErrorText(int status);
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
    int Spawn(const std::string& program, std::string& error);
    int Spawn(const std::string& program, const std::vector<std::string>& args,
              const std::string& host, std::string& error, int& status);
    // Asks for a kExitTag notice when tid ends.
    void Watch(int tid);
    // Asks for a kHostTag notice when the host with daemon tid dtid leaves the virtual machine.
    void WatchHost(int dtid);
    // The task's process id and the name of its host, as the daemon knows them (0 / "" unknown).
    int PidOf(int tid) const;
    std::string HostOf(int tid) const;
    // True when the task runs on this machine, where its /proc entry can be read.
    bool IsLocal(int tid) const;
    void Kill(int tid);
    // A task that is killed leaves its socket ($PVM_TMP/pvmtmp<pid>.<n>) behind; removes those
    // of a local task that has ended.
    static void RemoveTaskFiles(int pid);

    struct Message {
        enum class Kind { None, Report, ExitNotice, HostDeleted, Probe, Output, Other, Failure };
        Kind kind = Kind::None;
        int source = 0;  // the sending task
        int tag = 0;
        int task = 0;  // ExitNotice, Output: the task it is about; HostDeleted: the host's daemon
        std::string text;  // Output: what the task printed (empty at its start and end)
        int status = 0;    // Failure: PVM's code
    };
    // Waits up to seconds (0: only looks) for the next message. A report stays in PVM's receive
    // buffer, for TakePayload after the reply has gone out.
    Message Receive(double seconds);
    // True when a message is waiting.
    bool Pending() const;
    // Copies the payload of the report just received into bytes. False, with error set, when the
    // message is not one length followed by that many bytes.
    bool TakePayload(std::vector<char>& bytes, std::string& error);

    // What a probe found on its host (Probe.h), from the message just received.
    struct ProbeAnswer {
        int processors = 0;
        std::string hostName;
        int worker = 0;    // 0, kNotChecked or an errno
        int instance = 0;  // 0, kNotChecked or an errno
        std::string digest;
    };
    bool TakeProbe(ProbeAnswer& answer);

    // Sends the payload to tid in the workers' message layout; PVM's status.
    int Reply(int tid, std::vector<char>& payload);

    // Leaves the virtual machine; halts the daemon when this program started it.
    void Close();

    // One line for a PVM status code.
    static std::string ErrorText(int status);

private:
    int tid_ = 0;
    bool startedDaemon_ = false;
    int daemonPid_ = 0;     // the daemon this program started, when its process id is known
    int messageBytes_ = 0;  // size of the report in the receive buffer
};

}  // namespace coordinator

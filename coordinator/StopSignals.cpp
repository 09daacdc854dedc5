#include "coordinator/StopSignals.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "coordinator/ExitStatus.h"

namespace coordinator {

namespace {

constexpr int kMostPids = 1024;
volatile sig_atomic_t gStops = 0;
volatile sig_atomic_t gLastSignal = 0;
volatile sig_atomic_t gWorkerPids[kMostPids];  // local workers alive; 0 for a free entry
volatile sig_atomic_t gDaemonPid = 0;          // the daemon this program started, if known
volatile sig_atomic_t gAlarmStatus = 130;      // the exit status when the alarm ends the program

// Seconds the orderly shutdown may take after a second Ctrl-C, and leaving the virtual machine
// at the end of any run.
constexpr unsigned kAtOnceGrace = 3;
constexpr unsigned kLeaveGrace = 10;

void WriteRaw(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    [[maybe_unused]] ssize_t ignored = write(2, text, n);
}

void OnAlarm(int) {
    for (int i = 0; i < kMostPids; ++i) {
        if (gWorkerPids[i] > 0) kill(gWorkerPids[i], SIGKILL);
    }
    if (gDaemonPid > 0) kill(gDaemonPid, SIGTERM);
    WriteRaw(gStops >= 2 ? "\ntabu48: stopped at once; the workers were killed\n"
                         : "\ntabu48: leaving PVM hung; ended without it\n");
    _exit(gAlarmStatus);
}

void OnStop(int signal) {
    gLastSignal = signal;
    gStops = gStops + 1;
    if (gStops == 2) {
        gAlarmStatus = kExitAtOnce;
        WriteRaw("\ntabu48: stopping at once\n");
        alarm(kAtOnceGrace);
    }
}

}  // namespace

void StopSignals::Install() {
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    // A closed terminal or a lost ssh session (SIGHUP) and Ctrl-\ (SIGQUIT) stop the run like
    // SIGTERM: in order, with every result written and a daemon of ours halted.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
    // With the terminal or the reading end of a pipe gone, a write fails (EPIPE, EIO) instead of
    // ending the program before it has written its results.
    signal(SIGPIPE, SIG_IGN);
    struct sigaction alarmAction {};
    alarmAction.sa_handler = OnAlarm;
    sigemptyset(&alarmAction.sa_mask);
    sigaction(SIGALRM, &alarmAction, nullptr);
}

int StopSignals::Requests() { return gStops; }

int StopSignals::Last() { return gLastSignal; }

void StopSignals::RememberWorker(int pid) {
    if (pid <= 0) return;
    for (int i = 0; i < kMostPids; ++i) {
        if (gWorkerPids[i] == 0) {
            gWorkerPids[i] = pid;
            return;
        }
    }
}

void StopSignals::ForgetWorker(int pid) {
    if (pid <= 0) return;
    for (int i = 0; i < kMostPids; ++i) {
        if (gWorkerPids[i] == pid) gWorkerPids[i] = 0;
    }
}

void StopSignals::SetDaemon(int pid) { gDaemonPid = pid; }

void StopSignals::ArmLeaving(int status) {
    if (gStops >= 2) return;
    gAlarmStatus = status;
    alarm(kLeaveGrace);
}

void StopSignals::Disarm() { alarm(0); }

}  // namespace coordinator

#pragma once

#include <string>

namespace coordinator {

// Message tags. Reports carry 0, as the workers send them; 3 is the probe's answer (Probe.h).
constexpr int kReportTag = 0;
constexpr int kExitTag = 1;    // PvmTaskExit notices
constexpr int kOutputTag = 2;  // the workers' standard output and error
constexpr int kHostTag = 4;    // PvmHostDelete notices

// One message the coordinator received, as far as its kind goes.
struct Message {
    enum class Kind { None, Report, ExitNotice, HostDeleted, Probe, Output, Other, Failure };
    Kind kind = Kind::None;
    int source = 0;  // the sending task
    int tag = 0;
    int task = 0;      // ExitNotice, Output: the task it is about; HostDeleted: the host's daemon
    std::string text;  // Output: what the task printed (empty at its start and end)
    int status = 0;    // Failure: PVM's code
};

// True for a tid of a daemon rather than a task: only a daemon's notices are believed.
bool FromDaemon(int tid);

// What a message with this tag from source is. A task cannot pose as the daemon with a notice's
// tag, nor a daemon as a worker with a report's.
Message::Kind ClassifyMessage(int tag, int source);

}  // namespace coordinator

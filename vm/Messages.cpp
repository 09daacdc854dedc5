/*
 * Sorts a received message by its tag together with whether a daemon or a task sent it; a pair
 * that does not fit becomes Other.
 */
#include "vm/Messages.h"

#include "vm/Probe.h"

namespace coordinator {

// The top bit marks a daemon, so every negative number counts as one.
bool FromDaemon(int tid) { return (static_cast<unsigned>(tid) & 0x80000000u) != 0; }

Message::Kind ClassifyMessage(int tag, int source) {
    const bool daemon = FromDaemon(source);
    if (tag == kReportTag && !daemon) return Message::Kind::Report;
    if (tag == kExitTag && daemon) return Message::Kind::ExitNotice;
    if (tag == kHostTag && daemon) return Message::Kind::HostDeleted;
    if (tag == kProbeTag && !daemon) return Message::Kind::Probe;
    if (tag == kOutputTag) return Message::Kind::Output;
    return Message::Kind::Other;
}

}  // namespace coordinator

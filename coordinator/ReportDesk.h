#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coordinator/ImprovementWork.h"
#include "coordinator/Merge.h"
#include "coordinator/RunClock.h"
#include "exchange/Payload.h"
#include "flight/FlightWriter.h"
#include "vm/ReportTransport.h"

namespace coordinator {

// Where the workers' reports are answered and read. A report is answered at once from reply
// bytes prepared beforehand, so that a worker never waits for the merge; its bytes are kept and
// read (decoded, checked, merged, handed to the improver and the proof) once every waiting worker
// has its reply.
// The desk knows nothing of workers or hosts: what it read goes out through its events, once.
class ReportDesk {
public:
    // What one report brought, as read.
    struct Read {
        int source = 0;  // the sending task
        double at = 0;   // run time of the reading
        bool valid = false;
        std::string error;  // why it was refused, when not valid
        MergeEvents events;
        // The cheapest tour of its own the sender reported: one it was not sent in its last reply.
        std::optional<double> ownBest;
    };
    struct Events {
        std::function<void()> taken;                                // a report's payload taken
        std::function<void(const Read&, const GlobalState&)> read;  // a report read and merged
        // A tour the improver or the proof made; improved when it became the best.
        std::function<void(Origin origin, bool improved, const GlobalState&)> made;
        std::function<void(const GlobalState&)> proven;  // the proof closed
    };

    // improvement: the improver and the proof beside the desk; none (a relay's desk): nothing is
    // ever made, and the figures stay those of no work.
    ReportDesk(int eliteCapacity, std::unique_ptr<ImprovementWork> improvement,
               const RunClock& clock, Events events);

    const GlobalState& State() const { return state_; }
    // The bound, the proof and the improver as the desk last heard of them (TakeMade).
    const ImprovementFigures& Improving() const { return improving_; }

    // Keeps the flight record of the exchanges (none: nothing is recorded). Set before the
    // first reply is prepared.
    void WriteFlightTo(FlightSink* flightWriter) { flightWriter_ = flightWriter; }

    // Answers the report just received from source through transport, and keeps its bytes for
    // DigestWaiting. Only the very first report of the run waits for its own merge, so that its
    // reply carries a real tour. worker: the sender's number in the flight record, -1 for a task
    // that is not one of the run's workers.
    void Answer(int source, ReportTransport& transport, int worker = -1);
    // Every report answered but not yet read runs through the workers' own checks and the merge.
    void DigestWaiting();
    // Takes on a state merged elsewhere (a relay's master answering its summary): it is merged
    // with what this desk holds, as a report would be, without telling anyone. True when the
    // reply changes.
    bool Adopt(const Payload& global);

    // The reply bytes are re-encoded when the state changed: at once when no report waits, or
    // when they have lagged kMostReplyLag behind while reports keep coming.
    bool ReplyStale() const { return replyStale_; }
    bool ReplyOverdue(double now) const;
    void EncodeReply();

    // The improver and the proof beside the desk start working (on a thread of their own).
    void StartImproving() { improvement_->Start(); }
    // They stop at the end of their slice; what they made is taken.
    void StopImproving();
    // What they made since the last call is offered to the state; from now on only the proof runs
    // when proofOnly.
    void TakeMade(bool proofOnly = false);
    // Waits up to seconds for the improver or the proof to make something or move on, then takes
    // it; false when nothing came. For callers without messages to wait for.
    bool AwaitMade(double seconds, bool proofOnly = false);

private:
    struct Received {
        int source = 0;
        std::vector<char> bytes;  // the payload, kept between answer and digest
        bool taken = false;       // the message held a length and that many bytes
        std::string error;
        std::vector<std::uint64_t> given;  // the tours of the reply before this report
        int worker = -1;                   // its number in the flight record
        std::optional<ReplyId> reply;      // the reply sent, still to be recorded
    };

    void Digest(Received& received);
    void MarkStale();

    const RunClock& clock_;
    Events events_;
    GlobalState state_;
    std::unique_ptr<ImprovementWork> improvement_;  // never null
    ImprovementFigures improving_;

    // The reply as bytes, ready to send; re-encoded when the state has changed.
    std::vector<char> replyBytes_;
    std::vector<std::uint64_t> replyTours_;  // TourHash of the best and the elite in replyBytes_
    FlightSink* flightWriter_ = nullptr;
    ReplyId replyId_ = 0;  // replyBytes_ in the flight record
    bool replyStale_ = true;
    double staleSince_ = 0;
    // What each task was last sent: handing those tours back is no find of its own.
    std::map<int, std::vector<std::uint64_t>> sent_;

    // Reports answered but not yet read, in order of arrival; the entries are reused.
    std::vector<Received> received_;
    size_t waiting_ = 0;
    Payload report_;
};

}  // namespace coordinator

/*
 * Answers reports from reply bytes encoded in advance and merges the reports afterwards. Answer
 * sends the reply and queues the payload in received_; DigestWaiting decodes and merges the queue
 * into state_, and passes better tours to the improvement work. TakeMade brings back what that
 * work made. A change to the state only marks the reply stale: the caller has to call EncodeReply
 * for later answers to carry it.
 */
#include "coordinator/ReportDesk.h"

#include <wx/mstream.h>

#include <algorithm>
#include <chrono>

namespace coordinator {

namespace {

// How long the per-report reply may lag behind the state while reports keep coming.
constexpr double kMostReplyLag = 0.02;

// Nothing beside the desk: offers are dropped, nothing is made, and there is never anything to
// wait for.
class NoImprovement final : public ImprovementWork {
public:
    void Start() override {}
    void Stop() override {}
    void OfferSearchTour(const wxArrayInt&) override {}
    void OfferBest(const wxArrayInt&) override {}
    void SetProofOnly(bool) override {}
    std::vector<MadeTour> TakeTours(ImprovementFigures& figures) override {
        figures = ImprovementFigures();
        return {};
    }
    ImprovementFigures Figures() const override { return ImprovementFigures(); }
    bool WaitForNews(double) override { return true; }
};

}  // namespace

// improving_ is read from improvement_, so improvement_ must stay declared before it in the class.
// The clock is held by reference and must outlive the desk.
ReportDesk::ReportDesk(int eliteCapacity, std::unique_ptr<ImprovementWork> improvement,
                       const RunClock& clock, Events events)
    : clock_(clock),
      events_(std::move(events)),
      improvement_(improvement ? std::move(improvement) : std::make_unique<NoImprovement>()),
      improving_(improvement_->Figures()) {
    state_.capacity = eliteCapacity;
}

void ReportDesk::MarkStale() {
    // The time of the first change not yet encoded is kept. Changes at 5.00 and 5.01 make the
    // reply overdue at 5.02; moving the time with each change could put that off without end.
    if (replyStale_) return;
    replyStale_ = true;
    staleSince_ = clock_.Elapsed();
}

bool ReportDesk::ReplyOverdue(double now) const {
    return replyStale_ && now - staleSince_ >= kMostReplyLag;
}

void ReportDesk::EncodeReply() {
    wxMemoryOutputStream stream;
    EncodePayload(ReplyFor(state_), stream);
    replyBytes_.resize(stream.GetSize());
    if (!replyBytes_.empty()) stream.CopyTo(replyBytes_.data(), replyBytes_.size());
    if (flightWriter_ != nullptr)
        replyId_ = flightWriter_->Prepared(replyBytes_.data(), replyBytes_.size());
    // The hashes must describe the same state as the bytes, since Answer stores them as what the
    // task was sent.
    replyTours_.clear();
    if (state_.best) replyTours_.push_back(TourHash(state_.best->order));
    for (const Payload::Candidate& c : state_.elite) replyTours_.push_back(TourHash(c.tour));
    replyStale_ = false;
}

void ReportDesk::Answer(int source, ReportTransport& transport, int worker) {
    // Entries are reused to keep their buffers, so every field of the last report has to be set
    // anew or cleared.
    if (waiting_ == received_.size()) received_.emplace_back();
    Received& r = received_[waiting_++];
    r.source = source;
    r.worker = flightWriter_ != nullptr ? worker : -1;
    r.reply.reset();
    // What the worker held when it wrote this report: the tours of its previous reply.
    std::vector<std::uint64_t>& sent = sent_[source];
    // Copied before sent is overwritten below, because the sender wrote this report before it
    // could see the new reply.
    r.given = sent;
    const bool replyFirst = state_.best.has_value();
    if (replyFirst) {
        transport.Reply(source, replyBytes_);
        sent = replyTours_;
        r.reply = replyId_;  // recorded with the report, once every waiting worker has its reply
    }
    r.error.clear();
    r.taken = transport.TakePayload(r.bytes, r.error);
    if (events_.taken) events_.taken();
    // The test is whether a best exists, not a count of reports: if the first report brings no
    // tour, the next one waits for its merge too. Here the answer is recorded after the report, as
    // the reply was made from it.
    if (!replyFirst) {
        DigestWaiting();
        EncodeReply();
        transport.Reply(source, replyBytes_);
        sent_[source] = replyTours_;
        if (worker >= 0 && flightWriter_ != nullptr) flightWriter_->Answered(worker, replyId_);
    }
}

void ReportDesk::DigestWaiting() {
    for (size_t i = 0; i < waiting_; ++i) Digest(received_[i]);
    waiting_ = 0;
}

bool ReportDesk::Adopt(const Payload& global) {
    const MergeEvents events = MergeInPlace(state_, global);
    if (events.ChangesReply()) MarkStale();
    return events.ChangesReply();
}

void ReportDesk::Digest(Received& received) {
    // worker is 0 or more only if a flight writer was set when the report was answered, so the
    // writer must stay set until the waiting reports are digested.
    if (received.worker >= 0) {
        if (received.reply) flightWriter_->Answered(received.worker, *received.reply);
        // A payload that could not be taken is recorded as empty: its bytes are not known.
        flightWriter_->Reported(received.worker, received.bytes.data(),
                                received.taken ? received.bytes.size() : 0);
    }
    Read read;
    read.source = received.source;
    read.valid = received.taken;
    read.error = received.error;
    if (read.valid) {
        wxString why;
        read.valid = DecodePayload(received.bytes.data(), received.bytes.size(), report_, why);
        if (!read.valid) read.error = why.ToStdString();
    }
    read.at = clock_.Elapsed();
    if (read.valid) {
        read.events = MergeInPlace(state_, report_);
        if (read.events.ChangesReply()) MarkStale();
        // A worker's own finds: what it reports, less what it was last sent.
        auto own = [&](const wxArrayInt& order) {
            const std::uint64_t hash = TourHash(order);
            if (std::find(received.given.begin(), received.given.end(), hash) !=
                received.given.end())
                return;
            // The cost is worked out from the tour itself. If the last reply held tours A and B
            // and the report brings A, B and C, only C is costed.
            const double cost = TourCost(order);
            if (!read.ownBest || cost < *read.ownBest) read.ownBest = cost;
        };
        own(report_.best);
        for (const Payload::Candidate& c : report_.candidates) own(c.tour);
        if (read.events.searchBestImproved) improvement_->OfferSearchTour(state_.searchBest->order);
        if (read.events.bestImproved) improvement_->OfferBest(state_.best->order);
    }
    // Refused reports are told as well, with valid false and the reason in error.
    if (events_.read) events_.read(read, state_);
}

void ReportDesk::TakeMade(bool proofOnly) {
    improvement_->SetProofOnly(proofOnly);
    // Noted before TakeTours overwrites improving_, so that proven is told only on the change from
    // open to closed.
    const bool wasProven = improving_.proven;
    for (const MadeTour& made : improvement_->TakeTours(improving_)) {
        const bool improved = OfferImproved(state_, made.tour, made.origin);
        if (improved) {
            MarkStale();
            improvement_->OfferBest(made.tour.order);
        }
        if (events_.made) events_.made(made.origin, improved, state_);
    }
    // Told after the loop, so the state passed on already holds the tours taken with the proof.
    if (!wasProven && improving_.proven && events_.proven) events_.proven(state_);
}

void ReportDesk::StopImproving() {
    // Stopping comes first so that the last tours made are still taken.
    improvement_->Stop();
    TakeMade();
}

bool ReportDesk::AwaitMade(double seconds, bool proofOnly) {
    const bool news = improvement_->WaitForNews(seconds);
    // Runs even when the wait brought nothing, so the figures and proofOnly are still brought up
    // to date.
    TakeMade(proofOnly);
    return news;
}

}  // namespace coordinator

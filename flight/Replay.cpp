#include "flight/Replay.h"

#include <wx/log.h>

#include <cstring>

#include "exchange/wxPVM.h"
#include "search/Random.h"
#include "search/Szukacz.h"

namespace coordinator {

namespace {

constexpr int kParent = 0x40001;  // who the replayed worker takes for its coordinator
constexpr int kReplyTag = 1;

// The replay under way. The worker's link is plain function pointers, so its
// ends find the replay here.
struct Session {
    const FlightLog::Worker* record = nullptr;
    const FlightLog* log = nullptr;
    std::uint64_t target = 0;    // reports to make
    std::uint64_t replies = 0;   // replies the record holds
    std::size_t run = 0;         // the run of replies being played
    std::uint32_t inRun = 0;     // replies of it played
    std::size_t checkpoint = 0;  // the next checkpoint to meet
    std::uint64_t chain = 0;
    bool stop = false;
    ReplayOutcome outcome;
};
Session* session = nullptr;

void Check(Session& s) {
    const std::vector<FlightLog::Checkpoint>& marks = s.record->checkpoints;
    for (; s.checkpoint < marks.size() && marks[s.checkpoint].reports <= s.outcome.reports;
         ++s.checkpoint) {
        if (marks[s.checkpoint].reports < s.outcome.reports || marks[s.checkpoint].chain == s.chain)
            continue;
        s.outcome.identical = false;
        s.outcome.firstBad = s.checkpoint == 0 ? 1 : marks[s.checkpoint - 1].reports + 1;
        s.outcome.lastBad = marks[s.checkpoint].reports;
        // Within a block that matched up to its start, a block that ends on
        // the same count as the one before cannot differ alone.
        if (s.outcome.firstBad > s.outcome.lastBad) s.outcome.firstBad = s.outcome.lastBad;
        s.stop = true;
        return;
    }
}

int Send(void* buf, int len, int tid, int tag) {
    Session& s = *session;
    if (tid != kParent || tag != 0) return -2;
    s.chain = FoldReport(s.chain, buf, static_cast<std::size_t>(len));
    ++s.outcome.reports;
    Check(s);
    if (s.outcome.reports >= s.target) s.stop = true;
    return 0;
}

int Recv(char*& buf, int& len, int& tid, int& tag) {
    Session& s = *session;
    // Past the record's replies (or past the end) the worker is told the
    // reply was faulty: it keeps its state and its period loop returns here,
    // where the replay ends.
    if (s.stop || s.outcome.reports > s.replies) {
        s.stop = true;
        return wxPVM::BadMsg;
    }
    const std::vector<FlightLog::Run>& runs = s.record->runs;
    while (s.inRun >= runs[s.run].count) {
        ++s.run;
        s.inRun = 0;
    }
    ++s.inRun;
    const std::string& reply = s.log->replies[runs[s.run].reply];
    buf = new char[reply.size()];
    std::memcpy(buf, reply.data(), reply.size());
    len = static_cast<int>(reply.size());
    tid = kParent;
    tag = kReplyTag;
    return 0;
}

int Parent() { return kParent; }
int Watch(int) { return 0; }

// Keeps the worker's "local min" lines with their report numbers; lets
// nothing else through (its warnings about the end of the record included).
class TraceLog : public wxLog {
public:
    explicit TraceLog(std::vector<TraceLine>* trace)
        : trace_(trace), previous_(wxLog::SetActiveTarget(this)) {}
    ~TraceLog() override { wxLog::SetActiveTarget(previous_); }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        if (trace_ && level == wxLOG_Message && session)
            trace_->push_back({session->outcome.reports + 1, msg.ToStdString()});
    }

private:
    std::vector<TraceLine>* trace_;
    wxLog* previous_;
};

}  // namespace

ReplayOutcome ReplayWorker(const FlightLog& log, std::size_t worker, unsigned seed,
                           std::vector<TraceLine>* trace) {
    Session s;
    s.log = &log;
    s.record = &log.At(worker);
    s.replies = s.record->Replies();
    // The last checkpoint the replies reach: the worker waits for a reply
    // after each report, so report k + 1 needs k replies.
    for (const FlightLog::Checkpoint& c : s.record->checkpoints)
        if (c.reports <= s.replies + 1) s.target = c.reports;
    Check(s);
    if (s.target == 0 || s.stop) return s.outcome;

    session = &s;
    TraceLog capture(trace);
    const bool logging = wxLog::EnableLogging(true);
    // As the worker's main starts, with the recorded seed for the clock.
    Random::Set(seed);
    const long periodLength = Random::Get(500, 3000);
    const int tabuLen = Random::Get(3, 20);
    const Szukacz::Link link{&Send, &Recv, &Parent, &Watch};
    {
        Szukacz szukacz(tabuLen, periodLength, link);
        // The worker's own period loop, which ends here with the record.
        while (!s.stop) {
            for (long i = 0; i < periodLength; ++i) szukacz.step();
            szukacz.kontrola();
        }
    }
    wxLog::EnableLogging(logging);
    session = nullptr;
    return s.outcome;
}

std::string DescribeReplay(std::size_t worker, const ReplayOutcome& outcome) {
    const std::string who = "worker " + std::to_string(worker) + ": ";
    if (outcome.identical)
        return who + "replayed " + std::to_string(outcome.reports) + " reports, identical";
    return who + "differs in reports " + std::to_string(outcome.firstBad) + ".." +
           std::to_string(outcome.lastBad) + " (first differing block)";
}

}  // namespace coordinator

// One end-of-period exchange as the worker makes it (Szukacz::kontrola): the
// elite list and best tour written into the report stream, sent to a partner
// task that sends the bytes straight back, received, checked and loaded. The
// CPU column is the worker's own process alone, the partner being another.
// The payload is a worker's usual: capacity 4, four candidates each with a
// tabu list of ten tours, 8,680 bytes. Writing the report and adopting the
// reply are also measured alone, without a daemon. The benchmark starts a
// private daemon of its own and stops it when the program ends. At 48, 280
// and 1,002 cities a full report (capacity 4, four candidates each with twenty
// tabu tours) travels the same way, and is decoded alone.

#include <benchmark/benchmark.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <memory>
#include <string>

#include "exchange/Encoding.h"
#include "exchange/Payload.h"
#include "exchange/wxPVM.h"
#include "problem/Odleglosc.h"
#include "search/Naj.h"
#include "search/Perm.h"
#include "search/Random.h"
#include "search/Reply.h"
#include "search/Szukacz.h"
#include "search/Tabu.h"
#include "tests/flight/EvolvingReplies.h"
#include "tests/pvm/PrivateDaemon.h"

namespace {

constexpr int kStopTag = 99;

// The partner: a task forked before this process joins, answering every
// message with its own bytes until told to stop.
[[noreturn]] void Echo(int tellTid) {
    const int me = pvm_mytid();
    (void)!write(tellTid, &me, sizeof me);
    close(tellTid);
    for (;;) {
        char* buf = nullptr;
        int len = 0, tid = -1, tag = -1;
        if (wxPVM::Recv(buf, len, tid, tag) < 0 || tag == kStopTag) break;
        wxPVM::Send(buf, len, tid, 1);
        delete[] buf;
    }
    wxPVM::Exit();
    _exit(0);
}

// The daemon and the partner, made on first use and stopped at exit.
class Machine {
public:
    static Machine& Get() {
        static Machine machine;
        return machine;
    }

    bool ok() const { return partner > 0; }
    const std::string& error() const { return problem; }
    int partnerTid() const { return partner; }

    // The partner is asked to stop, and ended if it does not; the daemon
    // goes with its member's destructor.
    ~Machine() {
        if (partner > 0) wxPVM::Send(nullptr, 0, partner, kStopTag);
        if (child <= 0) return;
        for (int i = 0; i < 200; ++i) {
            if (waitpid(child, nullptr, WNOHANG) == child) return;
            usleep(10000);
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }

private:
    Machine() {
        if (!daemon.ok()) {
            problem = daemon.error();
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            problem = "no pipe";
            return;
        }
        child = fork();
        if (child == 0) {
            close(fds[0]);
            Echo(fds[1]);
        }
        close(fds[1]);
        int tid = 0;
        const bool told = read(fds[0], &tid, sizeof tid) == sizeof tid;
        close(fds[0]);
        if (!told || tid <= 0) {
            problem = "the partner task did not start";
            return;
        }
        if (daemon.join() <= 0) {
            problem = "cannot join the private daemon";
            return;
        }
        partner = tid;
    }

    PrivateDaemon daemon;
    pid_t child = -1;
    int partner = 0;
    std::string problem;
};

// A worker's usual state: four candidates, each with ten tabu tours.
struct WorkerState {
    Naj naj{4};
    Perm best;

    WorkerState() {
        Init();
        Random::Set(1);
        for (int i = 0; i < 4; ++i) {
            Tabu t(10);
            for (int j = 0; j < 10; ++j) t.dodaj(Perm());
            naj.wstaw(PermITabu(Perm(), t));
        }
    }

    std::string bytes() const {
        wxMemoryOutputStream out;
        naj.save(out);
        best.save(out);
        std::string s(out.GetSize(), '\0');
        out.CopyTo(&s[0], s.size());
        return s;
    }
};

// A searcher that has run long enough for the usual report: tabu length 10,
// the elite list full. Its exchanges go to the partner task.
int partnerTid = 0;
int Partner() { return partnerTid; }

class WorkerInBench {
public:
    explicit WorkerInBench(const Szukacz::Link& link) : previous(wxLog::SetActiveTarget(&quiet)) {
        Init();
        Random::Set(1);
        searcher.reset(new Szukacz(10, 1000, link));
        while (searcher->getNaj().getCount() < 4 || searcher->getTabu().getCount() < 10)
            searcher->step();
    }
    ~WorkerInBench() { wxLog::SetActiveTarget(previous); }
    Szukacz& get() { return *searcher; }

private:
    class Quiet : public wxLog {
    protected:
        void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
    } quiet;
    wxLog* previous;
    std::unique_ptr<Szukacz> searcher;
};

void BM_Exchange(benchmark::State& bench) {
    Machine& machine = Machine::Get();
    if (!machine.ok()) {
        bench.SkipWithError(machine.error().c_str());
        return;
    }
    partnerTid = machine.partnerTid();
    Szukacz::Link link;
    link.parent = &Partner;
    WorkerInBench worker(link);
    for (auto _ : bench) worker.get().kontrola();
    IntWriter report;
    worker.get().getNaj().save(report);
    worker.get().getBest().save(report);
    const size_t size = report.size();
    bench.SetItemsProcessed(bench.iterations());
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * size * 2));
    bench.counters["payload_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Exchange)->Unit(benchmark::kMicrosecond);

// Writing the report: what kontrola does up to the send, into a stand-in
// transport that keeps nothing.
int SendNothing(void*, int, int, int) { return 0; }
int NoReply(char*&, int&, int&, int&) { return -14; }

void BM_EncodeReport(benchmark::State& bench) {
    Szukacz::Link link;
    link.send = &SendNothing;
    link.recv = &NoReply;
    WorkerInBench worker(link);
    const Naj& naj = worker.get().getNaj();
    const Perm& best = worker.get().getBest();
    IntWriter report;
    wxPVM::OutStream out(&SendNothing);
    for (auto _ : bench) {
        report.clear();
        naj.save(report);
        best.save(report);
        report.writeTo(out);
        int tid = 1, tag = 0;
        out.flush(tid, tag);
    }
    bench.SetItemsProcessed(bench.iterations());
    bench.counters["payload_bytes"] = static_cast<double>(report.size());
}
BENCHMARK(BM_EncodeReport)->Unit(benchmark::kMicrosecond);

// Adopting a reply that has arrived: checked whole, then loaded, with the
// draws of loading.
std::string replyBytes;
int ReplyFromMemory(char*& buf, int& len, int& tid, int& tag) {
    buf = new char[replyBytes.size()];
    replyBytes.copy(buf, replyBytes.size());
    len = static_cast<int>(replyBytes.size());
    tid = 1;
    tag = 0;
    return 0;
}

void BM_AdoptReply(benchmark::State& bench) {
    WorkerState state;
    replyBytes = state.bytes();
    wxPVM::InStream in(&ReplyFromMemory);
    int tid = 1, tag = -1;
    in.fill(tid, tag);
    for (auto _ : bench) {
        wxString error;
        if (!AdoptReply(in, state.naj, state.best, error)) {
            bench.SkipWithError("the reply was refused");
            return;
        }
    }
    bench.SetItemsProcessed(bench.iterations());
    bench.counters["payload_bytes"] = static_cast<double>(replyBytes.size());
}
BENCHMARK(BM_AdoptReply)->Unit(benchmark::kMicrosecond);

// The round trip alone: the same bytes out and back, nothing written or read.
void BM_RoundTrip(benchmark::State& bench) {
    Machine& machine = Machine::Get();
    if (!machine.ok()) {
        bench.SkipWithError(machine.error().c_str());
        return;
    }
    std::string bytes = WorkerState().bytes();
    for (auto _ : bench) {
        wxPVM::Send(&bytes[0], static_cast<int>(bytes.size()), machine.partnerTid(), 0);
        char* buf = nullptr;
        int len = 0, tid = machine.partnerTid(), tag = -1;
        wxPVM::Recv(buf, len, tid, tag);
        delete[] buf;
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond);

// Checking a payload, as the worker does before adopting a reply and the
// coordinator does with every report; no daemon needed.
void BM_DecodePayload(benchmark::State& bench) {
    const std::string bytes = WorkerState().bytes();
    Payload payload;
    wxString error;
    for (auto _ : bench) {
        const bool ok = DecodePayload(bytes.data(), bytes.size(), payload, error);
        benchmark::DoNotOptimize(ok);
    }
    bench.SetItemsProcessed(bench.iterations());
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodePayload)->Unit(benchmark::kMicrosecond);

// A full report at range(0) cities: four candidates, each with a tabu list of
// twenty tours, and the best: 85 tours of N - 1 cities, about 340 KB at 1,002
// cities. The matrix of that size (zeros) is installed for the checks.
std::string FullReportAt(int cities) {
    problem::InstallDistances(cities, std::vector<double>(static_cast<size_t>(cities) * cities));
    EvolvingReplies::Odds everyTime;
    everyTime.newCandidate = 1;
    EvolvingReplies source(cities, 1, everyTime);
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes = source.Next();
    return bytes;
}

// The worker's side of one exchange at N cities, as far as the exchange goes:
// the report's records written (from a payload held as values), sent, the
// reply received from the partner and checked whole. Loading it into the
// search's own lists is the search's (BM_AdoptReply at 48).
void BM_ExchangeAt(benchmark::State& bench) {
    Machine& machine = Machine::Get();
    if (!machine.ok()) {
        bench.SkipWithError(machine.error().c_str());
        return;
    }
    const std::string full = FullReportAt(static_cast<int>(bench.range(0)));
    Payload payload;
    wxString error;
    if (!DecodePayload(full.data(), full.size(), payload, error)) {
        bench.SkipWithError("the report was refused");
        return;
    }
    IntWriter report;
    for (auto _ : bench) {
        report.clear();
        report.putInt(payload.capacity);
        report.putInt(static_cast<int>(payload.candidates.size()));
        for (const Payload::Candidate& c : payload.candidates) {
            report.putArray(c.tour.begin(), static_cast<int>(c.tour.GetCount()));
            report.putInt(c.tabuLen);
            report.putInt(static_cast<int>(c.tabu.size()));
            for (const wxArrayInt& t : c.tabu)
                report.putArray(t.begin(), static_cast<int>(t.GetCount()));
        }
        report.putArray(payload.best.begin(), static_cast<int>(payload.best.GetCount()));
        wxPVM::Send(const_cast<char*>(report.data()), static_cast<int>(report.size()),
                    machine.partnerTid(), 0);
        char* buf = nullptr;
        int len = 0, tid = machine.partnerTid(), tag = -1;
        wxPVM::Recv(buf, len, tid, tag);
        if (!CheckPayload(buf, static_cast<size_t>(len), error)) bench.SkipWithError("refused");
        delete[] buf;
    }
    bench.SetItemsProcessed(bench.iterations());
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * full.size() * 2));
    bench.counters["payload_bytes"] = static_cast<double>(full.size());
}
BENCHMARK(BM_ExchangeAt)->Arg(48)->Arg(280)->Arg(1002)->Unit(benchmark::kMicrosecond);

// Decoding a full report at N cities, as the coordinator does with every
// report, into values and checked alone.
void BM_DecodePayloadAt(benchmark::State& bench) {
    const std::string bytes = FullReportAt(static_cast<int>(bench.range(0)));
    const bool keep = bench.range(1) != 0;
    Payload payload;
    wxString error;
    for (auto _ : bench) {
        const bool ok = keep ? DecodePayload(bytes.data(), bytes.size(), payload, error)
                             : CheckPayload(bytes.data(), bytes.size(), error);
        if (!ok) bench.SkipWithError("refused");
        benchmark::DoNotOptimize(ok);
    }
    bench.SetItemsProcessed(bench.iterations());
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * bytes.size()));
    bench.counters["payload_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodePayloadAt)
    ->ArgsProduct({{48, 280, 1002}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

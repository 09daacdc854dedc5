// The flight record runs on the coordinator's report desk, once per report: it
// must cost little beside answering. The replay runs a worker's search again,
// as fast as the worker itself searches.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <wx/log.h>
#include <zlib.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "flight/FlightReader.h"
#include "flight/FlightWriter.h"
#include "flight/Replay.h"
#include "problem/Tsplib.h"
#include "search/Random.h"
#include "search/Szukacz.h"
#include "tests/flight/EvolvingReplies.h"

namespace {

constexpr int kParent = 0x40003;

// A worker answered at once with its own report, every report recorded.
struct EchoRun {
    coordinator::FlightWriter* flightWriter = nullptr;
    std::vector<std::string> reports;
    std::deque<std::string> replies;
};
EchoRun echo;

int Send(void* buf, int len, int, int) {
    echo.reports.emplace_back(static_cast<const char*>(buf), static_cast<size_t>(len));
    const std::string& r = echo.reports.back();
    if (echo.flightWriter) {
        echo.flightWriter->Reported(0, r.data(), r.size());
        echo.flightWriter->Answered(0, echo.flightWriter->Prepared(r.data(), r.size()));
    }
    echo.replies.push_back(r);
    return 0;
}

int Recv(char*& buf, int& len, int& tid, int& tag) {
    const std::string r = echo.replies.front();
    echo.replies.pop_front();
    buf = new char[r.size()];
    r.copy(buf, r.size());
    len = static_cast<int>(r.size());
    tid = kParent;
    tag = 1;
    return 0;
}

int Parent() { return kParent; }
int Watch(int) { return 0; }

// Runs worker 0 from seed for n reports; records them when flightWriter is given.
std::vector<std::string> RunEcho(unsigned seed, int n, coordinator::FlightWriter* flightWriter) {
    problem::Install(problem::BuiltinInstance());
    echo = EchoRun();
    echo.flightWriter = flightWriter;
    wxLogNull quiet;  // its "local min" lines
    Random::Set(seed);
    const long periodLength = Random::Get(500, 3000);
    const int tabuLen = Random::Get(3, 20);
    const Szukacz::Link link{&Send, &Recv, &Parent, &Watch};
    Szukacz s(tabuLen, periodLength, link);
    for (int k = 0; k < n; ++k) {
        for (long i = 0; i < periodLength; ++i) s.step();
        s.kontrola();
    }
    if (flightWriter) flightWriter->Ended(0);
    return std::move(echo.reports);
}

std::string TempPath(const char* name) {
    return "/tmp/tabu48-flight-bench-" + std::to_string(getpid()) + "-" + name;
}

// The seeds of a worker with tabu length 3 (small reports) and 19 (large ones).
constexpr unsigned kShortTabu = 20, kLongTabu = 1767225600;

// What the desk does per report: one report of eight workers in turn, and a
// new reply every range(0) reports (1: the state changes on every report);
// the reports of a worker with tabu length 3 (range(1) 0) or 19 (1).
void BM_RecordReport(benchmark::State& state) {
    static const std::vector<std::string> small = RunEcho(kShortTabu, 64, nullptr);
    static const std::vector<std::string> large = RunEcho(kLongTabu, 64, nullptr);
    const std::vector<std::string>& reports = state.range(1) ? large : small;
    const std::string path = TempPath("record");
    const int every = static_cast<int>(state.range(0));
    std::uint64_t n = 0, bytes = 0, replyBytes = 0;
    {
        coordinator::FlightWriter flightWriter(path);
        coordinator::ReplyId id = flightWriter.Prepared(reports[0].data(), reports[0].size());
        for (auto _ : state) {
            const std::string& r = reports[n % reports.size()];
            const int worker = static_cast<int>(n % 8);
            flightWriter.Reported(worker, r.data(), r.size());
            if (++n % every == 0) {
                // A new state: this report's tours with a fresh count ahead.
                std::string reply = reports[(n / every) % reports.size()];
                reply.append(reinterpret_cast<const char*>(&n), sizeof n);
                id = flightWriter.Prepared(reply.data(), reply.size());
                replyBytes += reply.size();
            }
            flightWriter.Answered(worker, id);
        }
        flightWriter.Close();
        bytes = flightWriter.BytesWritten();
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(static_cast<int64_t>(n));
    double reportBytes = 0;
    for (const std::string& r : reports) reportBytes += static_cast<double>(r.size());
    state.counters["reportBytes"] = reportBytes / static_cast<double>(reports.size());
    state.counters["fileBytesPerReport"] = n ? static_cast<double>(bytes) / n : 0;
    state.counters["replyBytesIn"] = n ? static_cast<double>(replyBytes) / n : 0;
}
BENCHMARK(BM_RecordReport)->ArgsProduct({{1, 10, 100}, {0, 1}});

// The echo run recorded as the desk would (a new reply on every report: the
// most the record ever holds), its size per report.
void BM_RecordEchoRun(benchmark::State& state) {
    const std::string path = TempPath("echo");
    const unsigned seed = state.range(0) ? kLongTabu : kShortTabu;
    std::uint64_t bytes = 0, reports = 0;
    for (auto _ : state) {
        coordinator::FlightWriter flightWriter(path);
        reports += RunEcho(seed, 100, &flightWriter).size();
        flightWriter.Close();
        bytes += flightWriter.BytesWritten();
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(static_cast<int64_t>(reports));
    state.counters["fileBytesPerReport"] = static_cast<double>(bytes) / reports;
}
BENCHMARK(BM_RecordEchoRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The size the record had when every reply was stored as the previous one
// with its middle replaced, compressed alike: for comparison.
class ByteDiffSize {
public:
    ByteDiffSize() { deflateInit2(&zip_, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY); }
    ~ByteDiffSize() { deflateEnd(&zip_); }
    void Add(const std::string& reply) {
        std::size_t prefix = 0, suffix = 0;
        const std::size_t common = std::min(reply.size(), last_.size());
        while (prefix < common && reply[prefix] == last_[prefix]) ++prefix;
        while (suffix < common - prefix &&
               reply[reply.size() - 1 - suffix] == last_[last_.size() - 1 - suffix])
            ++suffix;
        Deflate(reply.data() + prefix, reply.size() - prefix - suffix, Z_NO_FLUSH);
        last_ = reply;
    }
    std::uint64_t Bytes() {
        Deflate(nullptr, 0, Z_FINISH);
        return bytes_;
    }

private:
    void Deflate(const char* p, std::size_t n, int mode) {
        unsigned char out[1 << 16];
        zip_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
        zip_.avail_in = static_cast<uInt>(n);
        do {
            zip_.next_out = out;
            zip_.avail_out = sizeof out;
            deflate(&zip_, mode);
            bytes_ += sizeof out - zip_.avail_out;
        } while (zip_.avail_out == 0 || zip_.avail_in > 0);
    }

    z_stream zip_{};
    std::string last_;
    std::uint64_t bytes_ = 0;
};

// Replies that evolve as a coordinator's do (tests/flight/EvolvingReplies.h:
// four candidates with tabu lists of twenty, a new candidate in a reply with
// odds range(1) in 100, a new best with odds 5 in 100, otherwise the reply
// before sent again) at range(0) cities, recorded as the desk records them:
// the processor time and the file's bytes per report. byteDiffBytesPerReport
// is what the record took when it stored replies as byte differences.
void BM_RecordEvolving(benchmark::State& state) {
    const int cities = static_cast<int>(state.range(0));
    EvolvingReplies::Odds odds;
    odds.newCandidate = static_cast<double>(state.range(1)) / 100;
    EvolvingReplies source(cities, 2026, odds);
    const std::string path = TempPath("evolving");
    ByteDiffSize before;
    std::uint64_t reports = 0, distinct = 0, payload = 0, bytes = 0;
    {
        coordinator::FlightWriter flightWriter(path);
        std::vector<std::string> batch(16);
        std::string last;
        for (auto _ : state) {
            state.PauseTiming();
            for (std::string& r : batch) {
                r = source.Next();
                if (r != last) {
                    before.Add(r);
                    ++distinct;
                }
                last = r;
            }
            state.ResumeTiming();
            for (const std::string& r : batch) {
                const int worker = static_cast<int>(reports++ % 2);
                flightWriter.Reported(worker, r.data(), r.size());
                flightWriter.Answered(worker, flightWriter.Prepared(r.data(), r.size()));
                payload += r.size();
            }
        }
        flightWriter.Close();
        bytes = flightWriter.BytesWritten();
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(static_cast<int64_t>(reports));
    const double n = static_cast<double>(reports);
    state.counters["payloadBytes"] = static_cast<double>(payload) / n;
    state.counters["newReplyShare"] = static_cast<double>(distinct) / n;
    state.counters["fileBytesPerReport"] = static_cast<double>(bytes) / n;
    state.counters["byteDiffBytesPerReport"] = static_cast<double>(before.Bytes()) / n;
}
BENCHMARK(BM_RecordEvolving)
    ->ArgsProduct({{48, 280, 1002}, {10, 50, 100}})
    ->Unit(benchmark::kMicrosecond);

// Reports replayed and checked per second.
void BM_Replay(benchmark::State& state) {
    const std::string path = TempPath("replay");
    const unsigned seed = state.range(0) ? kLongTabu : kShortTabu;
    {
        coordinator::FlightWriter flightWriter(path);
        RunEcho(seed, 100, &flightWriter);
        flightWriter.Close();
    }
    coordinator::FlightLog log;
    std::string error;
    if (!coordinator::ReadFlight(path, log, error)) state.SkipWithError(error.c_str());
    std::remove(path.c_str());
    std::uint64_t reports = 0;
    bool identical = true;
    for (auto _ : state) {
        const coordinator::ReplayOutcome outcome = coordinator::ReplayWorker(log, 0, seed);
        reports += outcome.reports;
        identical = identical && outcome.identical;
    }
    if (!identical) state.SkipWithError("the replay differs from the record");
    state.SetItemsProcessed(static_cast<int64_t>(reports));
}
BENCHMARK(BM_Replay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

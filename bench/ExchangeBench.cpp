// One end-of-period exchange as the worker makes it: the elite list and best
// tour written into the report stream, sent through the local daemon to a
// partner task that sends the bytes straight back, received, checked and
// loaded. The payload is a worker's usual: capacity 4, four candidates each
// with a tabu list of ten tours. The benchmark starts a private daemon of its
// own and stops it when the program ends.

#include <benchmark/benchmark.h>
#include <wx/mstream.h>

#include <memory>
#include <string>

#include "exchange/Payload.h"
#include "exchange/wxPVM.h"
#include "problem/Odleglosc.h"
#include "search/Naj.h"
#include "search/Perm.h"
#include "search/Random.h"
#include "search/Reply.h"
#include "search/Tabu.h"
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

void BM_Exchange(benchmark::State& bench) {
    Machine& machine = Machine::Get();
    if (!machine.ok()) {
        bench.SkipWithError(machine.error().c_str());
        return;
    }
    WorkerState state;
    wxPVM::OutStream out;
    wxPVM::InStream in;
    const size_t size = state.bytes().size();
    for (auto _ : bench) {
        state.naj.save(out);
        state.best.save(out);
        int tid = machine.partnerTid(), tag = 0;
        out.flush(tid, tag);
        tag = -1;
        in.fill(tid, tag);
        wxString error;
        if (!AdoptReply(in, state.naj, state.best, error)) {
            bench.SkipWithError("the echoed payload was refused");
            return;
        }
    }
    bench.SetItemsProcessed(bench.iterations());
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * size * 2));
    bench.counters["payload_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Exchange)->Unit(benchmark::kMicrosecond);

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

}  // namespace

// Search steps per second in place: the real worker (build/szukacz) spawned
// under a private daemon, its clock fixed by libfaketime at 1767225600
// (2026-01-01 00:00:00 UTC), whose draws give a period of 2759 steps and a
// tabu length of 19; every report echoed at once by this process, its parent,
// which sends the received message back as it came. In the same run, the same
// searcher steps standalone in this process, and the two rates are set side
// by side. The two take turns in slices of half a second, the worker held
// waiting for its reply while the searcher here runs, so that both see the
// same machine: its speed drifts from minute to minute. The worker's first
// report is checked against the one the searcher writes here from the same
// seed, which shows that the clock was fixed. Needs the Debian package
// faketime.

#include <benchmark/benchmark.h>
#include <limits.h>
#include <unistd.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "exchange/Encoding.h"
#include "exchange/wxPVM.h"
#include "problem/Odleglosc.h"
#include "search/Random.h"
#include "search/Szukacz.h"
#include "tests/pvm/PrivateDaemon.h"

namespace {

constexpr unsigned kSeed = 1767225600;
constexpr const char* kFakeTime = "@2026-01-01 00:00:00";
constexpr double kSeconds = 4;  // in place, and as long standalone
constexpr int kSlices = 8;

using Clock = std::chrono::steady_clock;

std::string FakeTimeLibrary() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/faketime/libfaketime.so.1"})
        if (access(path, R_OK) == 0) return path;
    return "";
}

// build/szukacz, beside this program's folder build/bench.
std::string WorkerPath() {
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return "";
    std::string path = self;
    path = path.substr(0, path.rfind('/'));
    return path.substr(0, path.rfind('/')) + "/szukacz";
}

class Quiet : public wxLog {
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

// The worker's parameters drawn as its main draws them.
struct Parameters {
    long period;
    int tabuLen;
};
Parameters Draw() {
    Random::Set(kSeed);
    Parameters p;
    p.period = Random::Get(500, 3000);
    p.tabuLen = Random::Get(3, 20);
    return p;
}

// The worker's first report, as the searcher writes it here.
std::string FirstReport() {
    const Parameters p = Draw();
    Szukacz s(p.tabuLen, p.period);
    for (long i = 0; i < p.period; ++i) s.step();
    IntWriter report;
    s.getNaj().save(report);
    s.getBest().save(report);
    return std::string(report.data(), report.size());
}

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The searcher alone, run slice by slice: steps, and seconds on the wall and
// of processor time.
class Standalone {
public:
    Standalone() : searcher(Draw().tabuLen, Draw().period) {}

    void run(double seconds) {
        const auto start = Clock::now();
        const double cpuStart = ThreadSeconds();
        double elapsed = 0;
        do {
            for (int i = 0; i < 10000; ++i) searcher.step();
            steps += 10000;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < seconds);
        wall += elapsed;
        cpu += ThreadSeconds() - cpuStart;
        benchmark::DoNotOptimize(searcher.getBest().getCel());
    }
    double perSecond() const { return steps / wall; }
    double perCpuSecond() const { return steps / cpu; }

private:
    Szukacz searcher;
    double steps = 0, wall = 0, cpu = 0;
};

struct Usage {
    long rssKiB = -1;
    double cpuSeconds = -1;
};
Usage UsageOf(int pid) {
    Usage u;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) u.rssKiB = std::stol(line.substr(6));
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    u.cpuSeconds = static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
    return u;
}

void InPlace(benchmark::State& bench) {
    const std::string faketime = FakeTimeLibrary();
    if (faketime.empty()) {
        bench.SkipWithError("libfaketime not found: install the Debian package faketime");
        return;
    }
    Init();
    Quiet quiet;
    wxLog* previous = wxLog::SetActiveTarget(&quiet);
    const std::string expected = FirstReport();
    PrivateDaemon daemon;
    if (!daemon.ok() || daemon.join() <= 0) {
        bench.SkipWithError("no private daemon");
        wxLog::SetActiveTarget(previous);
        return;
    }
    for (auto _ : bench) {
        // Only the spawned worker gets the fixed clock: the daemon is running already.
        setenv("FAKETIME", kFakeTime, 1);
        setenv("LD_PRELOAD", faketime.c_str(), 1);
        setenv("PVM_EXPORT", "FAKETIME:LD_PRELOAD", 1);
        int worker = 0;
        const std::string path = WorkerPath();
        const int spawned = pvm_spawn(const_cast<char*>(path.c_str()), nullptr, PvmTaskDefault,
                                      const_cast<char*>(""), 1, &worker);
        unsetenv("LD_PRELOAD");
        unsetenv("PVM_EXPORT");
        if (spawned != 1) {
            bench.SkipWithError(("cannot spawn " + path).c_str());
            break;
        }
        const int pid = PrivateDaemon::TaskPid(worker);
        Standalone standalone;
        // The first report: checked, and held until the first slice in place.
        int held = pvm_recv(worker, -1);
        bool sameFirst = false;
        if (held > 0) {
            int len = 0;
            pvm_upkint(&len, 1, 1);
            std::string first(static_cast<size_t>(std::max(len, 0)), '\0');
            if (len > 0) pvm_upkbyte(&first[0], len, 1);
            sameFirst = first == expected;
        }
        long reports = 0;
        double elapsed = 0, workerCpu = 0;
        bool failed = held <= 0;
        for (int slice = 0; slice < kSlices && !failed; ++slice) {
            standalone.run(kSeconds / kSlices);
            // In place: the held report answered, then every report as it comes,
            // until the slice is over; the last one is held again. The slice
            // runs from the first answer to the last report.
            const double cpuBefore = UsageOf(pid).cpuSeconds;
            const Clock::time_point start = Clock::now();
            double sliceSeconds = 0;
            for (;;) {
                pvm_setrbuf(0);
                pvm_freebuf(pvm_setsbuf(held));
                if (pvm_send(worker, 1) < 0) {
                    failed = true;
                    break;
                }
                held = pvm_recv(worker, -1);
                if (held <= 0) {
                    failed = true;
                    break;
                }
                ++reports;
                sliceSeconds = std::chrono::duration<double>(Clock::now() - start).count();
                if (sliceSeconds >= kSeconds / kSlices) break;
            }
            elapsed += sliceSeconds;
            workerCpu += UsageOf(pid).cpuSeconds - cpuBefore;
        }
        const Usage atLast = UsageOf(pid);
        pvm_kill(worker);
        pvm_setrbuf(0);
        if (held > 0) pvm_freebuf(held);
        pvm_freebuf(pvm_setsbuf(0));
        if (failed) {
            bench.SkipWithError("the worker stopped reporting");
            break;
        }
        const Parameters p = Draw();
        const double steps = reports * static_cast<double>(p.period);
        const double inPlace = steps / elapsed;
        const double inPlaceCpu = steps / workerCpu;
        bench.SetIterationTime(elapsed);
        bench.counters["in_place_steps_per_s"] = inPlace;
        bench.counters["standalone_steps_per_s"] = standalone.perSecond();
        bench.counters["ratio"] = inPlace / standalone.perSecond();
        // The same per second of processor time: what a loaded machine does
        // not blur, the worker's exchanges included, its waits not.
        bench.counters["in_place_steps_per_cpu_s"] = inPlaceCpu;
        bench.counters["standalone_steps_per_cpu_s"] = standalone.perCpuSecond();
        bench.counters["ratio_cpu"] = inPlaceCpu / standalone.perCpuSecond();
        bench.counters["reports"] = static_cast<double>(reports);
        bench.counters["worker_rss_MB"] = atLast.rssKiB / 1024.0;
        bench.counters["worker_cpu_share"] = workerCpu / elapsed;
        bench.counters["seed_1767225600"] = sameFirst ? 1 : 0;
        if (!sameFirst)
            bench.SkipWithError("the worker's first report is not that of seed 1767225600");
    }
    wxLog::SetActiveTarget(previous);
}
BENCHMARK(InPlace)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

// Search steps per second in place: the real worker (build/szukacz) spawned
// under a private daemon, its clock fixed by libfaketime at 1767225600
// (2026-01-01 00:00:00 UTC), whose draws give a period of 2759 steps and a
// tabu length of 19; every report echoed at once by this process, its parent.
// In the same run, the same searcher steps standalone in this process, and
// the two rates are set side by side. The worker's first report is checked
// against the one the searcher writes here from the same seed, which shows
// that the clock was fixed. Needs the Debian package faketime.

#include <benchmark/benchmark.h>
#include <limits.h>
#include <unistd.h>
#include <wx/log.h>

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
constexpr double kSeconds = 4;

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

// Steps per second of the searcher alone for about `seconds`: per second of
// the clock on the wall, and per second of processor time.
struct Rate {
    double wall = 0, cpu = 0;
};
Rate Standalone(double seconds) {
    const Parameters p = Draw();
    Szukacz s(p.tabuLen, p.period);
    long steps = 0;
    const auto start = Clock::now();
    const double cpuStart = ThreadSeconds();
    double elapsed = 0;
    do {
        for (int i = 0; i < 10000; ++i) s.step();
        steps += 10000;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    benchmark::DoNotOptimize(s.getBest().getCel());
    return {steps / elapsed, steps / (ThreadSeconds() - cpuStart)};
}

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

int PidOf(int tid) {
    int n = 0;
    pvmtaskinfo* tasks = nullptr;
    if (pvm_tasks(0, &n, &tasks) < 0) return -1;
    for (int i = 0; i < n; ++i)
        if (tasks[i].ti_tid == tid) return tasks[i].ti_pid;
    return -1;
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
        const Rate before = Standalone(kSeconds / 2);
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
        long reports = 0;
        bool sameFirst = false;
        Clock::time_point first;
        double elapsed = 0;
        Usage atFirst, atLast;
        const int pid = PidOf(worker);
        for (;;) {
            char* buf = nullptr;
            int len = 0, tid = worker, tag = -1;
            if (wxPVM::Recv(buf, len, tid, tag) < 0) break;
            const int status = wxPVM::Send(buf, len, worker, 1);
            if (reports == 0) {
                first = Clock::now();
                atFirst = UsageOf(pid);
                sameFirst = std::string(buf, static_cast<size_t>(len)) == expected;
            }
            delete[] buf;
            if (status < 0) break;
            ++reports;
            elapsed = std::chrono::duration<double>(Clock::now() - first).count();
            if (elapsed >= kSeconds) break;
        }
        atLast = UsageOf(pid);
        pvm_kill(worker);
        const Rate after = Standalone(kSeconds / 2);
        const Parameters p = Draw();
        const double steps = (reports - 1) * static_cast<double>(p.period);
        const double inPlace = steps / elapsed;
        const double inPlaceCpu = steps / (atLast.cpuSeconds - atFirst.cpuSeconds);
        const double standalone = (before.wall + after.wall) / 2;
        const double standaloneCpu = (before.cpu + after.cpu) / 2;
        bench.SetIterationTime(elapsed);
        bench.counters["in_place_steps_per_s"] = inPlace;
        bench.counters["standalone_steps_per_s"] = standalone;
        bench.counters["ratio"] = inPlace / standalone;
        // The same per second of processor time: what a loaded machine does
        // not blur, the worker's exchanges included, its waits not.
        bench.counters["in_place_steps_per_cpu_s"] = inPlaceCpu;
        bench.counters["standalone_steps_per_cpu_s"] = standaloneCpu;
        bench.counters["ratio_cpu"] = inPlaceCpu / standaloneCpu;
        bench.counters["reports"] = static_cast<double>(reports);
        bench.counters["worker_rss_MB"] = atLast.rssKiB / 1024.0;
        bench.counters["worker_cpu_share"] = (atLast.cpuSeconds - atFirst.cpuSeconds) / elapsed;
        bench.counters["seed_1767225600"] = sameFirst ? 1 : 0;
        if (!sameFirst)
            bench.SkipWithError("the worker's first report is not that of seed 1767225600");
    }
    wxLog::SetActiveTarget(previous);
}
BENCHMARK(InPlace)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

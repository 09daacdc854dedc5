// tabu48: the coordinator of the parallel tabu search. Starts the workers (szukacz) as PVM
// tasks, answers their reports with the best of what all of them found, improves the tours it
// receives, and writes the results.

#include <fcntl.h>
#include <unistd.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "coordinator/Console.h"
#include "coordinator/Options.h"
#include "coordinator/Run.h"
#include "coordinator/StopSignals.h"
#include "flight/ReplayCommand.h"
#include "flight/Seeds.h"
#include "output/ShownText.h"
#include "series/PlanRun.h"
#include "series/Series.h"

namespace {

using namespace coordinator;

int ProcessorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(std::min<long>(count, kMostWorkers)) : 1;
}

// This program's own binary, wherever it was started from; empty when unknown.
std::string ProgramPath() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    return self;
}

// The folder of this program's own binary, wherever it was started from; empty when unknown.
std::string ProgramFolder() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    return std::filesystem::path(self).parent_path().string();
}

// runs/<date-time>/ in the working folder; the plan adds a suffix that keeps two runs of one
// second apart.
std::string DefaultOutDir() {
    return "runs/" + wxDateTime::Now().Format("%Y-%m-%dT%H-%M-%S").ToStdString();
}

StartFacts FactsOfThisStart() {
    StartFacts facts;
    facts.processors = ProcessorCount();
    facts.programFolder = ProgramFolder();
    facts.programPath = ProgramPath();
    facts.clockSeed = ClockRunSeed();
    facts.defaultOutDir = DefaultOutDir();
    return facts;
}

Console::Level LevelOf(const Options& options) {
    if (options.quiet) return Console::Level::Quiet;
    return options.verbose ? Console::Level::Verbose : Console::Level::Normal;
}

// A descriptor 0, 1 or 2 left closed by whoever started us would be the next file opened: the
// console's lines would land in workers.log. /dev/null takes the place first.
void KeepStandardDescriptorsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) close(opened);  // fd was taken meanwhile after all
    }
}

// Standard output that could not take the summary (a full disk, a pipe closed early) leaves the
// results incomplete as a results file would: status 4, and a line on standard error, which
// says where the results are.
int WithOutputChecked(Console& console, const std::string& outDir, int status) {
    if (console.OutFailure().empty()) return status;
    console.Error("tabu48: standard output: cannot write: " + console.OutFailure() +
                  "; the summary is lost (the results are in " + outDir + ")");
    return status == kExitDone ? kExitIncomplete : status;
}

}  // namespace

// libpvm keeps what it hands putenv and some message buffers until the process ends; under
// LeakSanitizer that is the library's business, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpvm3.so\n"; }

int main(int argc, char** argv) {
    KeepStandardDescriptorsOpen();
    wxInitializer wx;
    if (!wx.IsOk()) {
        std::fprintf(stderr, "tabu48: cannot initialise wxWidgets\n");
        return kExitVirtualMachine;
    }
    KeepBytesThroughWx();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "replay") {
        ShownStream out(std::cout), err(std::cerr);
        return RunReplayCommand(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
    }
    const ParsedOptions parsed = ParseOptions(args, ProcessorCount());
    if (parsed.outcome == ParsedOptions::Outcome::Help) {
        std::fputs(parsed.message.c_str(), stdout);
        return kExitDone;
    }
    if (parsed.outcome == ParsedOptions::Outcome::Error) {
        std::fprintf(stderr, "tabu48: %s (see tabu48 --help)\n", ShownText(parsed.message).c_str());
        return kExitUsage;
    }

    Console console(LevelOf(parsed.options), isatty(fileno(stdout)) != 0);
    wxLog::SetActiveTarget(new ConsoleLog(console));
    wxLog::SetVerbose(true);  // the console decides what --verbose shows

    PlannedRun planned = PlanRun(parsed.options, FactsOfThisStart(), console);
    if (!planned.plan) {
        console.Error(planned.error);
        return planned.exitStatus;
    }
    StopSignals::Install();
    int status = kExitDone;
    if (planned.series) {
        status = ExecuteSeries(*planned.plan, *planned.series, console);
    } else if (std::string error; !SnapshotInstance(*planned.plan, error)) {
        console.Error("tabu48: " + error);
        return kExitUsage;
    } else {
        status = ExecuteRun(*planned.plan, console);
    }
    return WithOutputChecked(console, planned.plan->outDir, status);
}

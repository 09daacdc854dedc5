// tabu48 run for real: its own daemon in a private PVM_TMP, the real workers, signals, a worker
// killed under it, a task that sends it malformed reports. Every test checks afterwards that
// nothing of its run is left: no process started under its PVM_TMP, no daemon file.

#include "tests/e2e/Tabu48Fixture.h"

namespace {
using namespace e2e;
}  // namespace

TEST_F(Tabu48, ShortRunWritesABestTourOfTheLengthItReports) {
    const Outcome o = Run({"--workers", "2", "--time", "4", "--target", "1", "--out", out_});
    ASSERT_EQ(o.status, 0) << Describe(o);
    ExpectAllOutputs();
    EXPECT_TRUE(Has(o.out, "starting 2 workers at once, each with its own seed")) << o.out;

    const std::vector<int> tour = problem::ReadTour(out_ + "/best.tour");
    const std::set<int> cities(tour.begin(), tour.end());
    EXPECT_EQ(tour.size(), 48u);
    EXPECT_EQ(cities.size(), 48u) << "a permutation of the 48 cities";
    EXPECT_EQ(tour.front(), 0) << "starts at the depot";
    const double length = problem::TourLength(problem::BuiltinInstance(), tour);

    const nlohmann::json j = RunJson();
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["best"]["cost"].get<double>(), length);
    EXPECT_EQ(j["polishedBest"]["cost"].get<double>(), length);
    EXPECT_GE(j["searchBest"]["cost"].get<double>(), length);
    char printed[64];
    std::snprintf(printed, sizeof printed, "polished best: %.0f", length);
    EXPECT_TRUE(Has(o.out, printed)) << printed << "\n" << o.out;

    EXPECT_EQ(j["endReason"], "time limit");
    EXPECT_EQ(j["exitStatus"], 0);
    ASSERT_EQ(j["workers"].size(), 2u);
    std::set<std::string> tasks;
    for (const auto& w : j["workers"]) {
        EXPECT_GT(w["reports"].get<long>(), 0) << w;
        EXPECT_EQ(w["end"], "stopped") << w;
        tasks.insert(w["task"].get<std::string>());
    }
    EXPECT_EQ(tasks.size(), 2u);
    EXPECT_GE(j["workers"][1]["startedSeconds"].get<double>() -
                  j["workers"][0]["startedSeconds"].get<double>(),
              0.0);
    EXPECT_GT(j["reports"]["total"].get<long>(), 0);
    EXPECT_FALSE(j["timeline"].empty());
    EXPECT_GT(Lines(ReadText(out_ + "/convergence.csv")), 1);
}

TEST_F(Tabu48, StopsAsSoonAsTheTargetIsReached) {
    const Outcome o =
        Run({"--workers", "1", "--time", "60", "--target", "15000", "--out", out_, "--quiet"});
    ASSERT_EQ(o.status, 0) << Describe(o);
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["endReason"], "target reached");
    EXPECT_LE(j["best"]["cost"].get<double>(), 15000);
    EXPECT_LT(j["seconds"].get<double>(), 30);
    EXPECT_TRUE(Has(o.out, "target reached")) << o.out;
    EXPECT_FALSE(Has(o.out, "new best")) << "--quiet prints the summary only";
}

TEST_F(Tabu48, ALostWorkerIsReplacedAndTheRunFinishes) {
    Start({"--workers", "2", "--time", "8", "--target", "1", "--out", out_});
    ASSERT_TRUE(Until([&] { return Workers().size() == 2; }, 20)) << Join(Ours());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<int> workers = Workers();
    ASSERT_FALSE(workers.empty());
    kill(workers.front(), SIGKILL);
    const Outcome o = Wait(60);
    ASSERT_EQ(o.status, 0) << Describe(o);
    EXPECT_TRUE(Has(o.err, "ended unexpectedly")) << o.err;
    EXPECT_TRUE(Has(o.err, "starting a replacement")) << o.err;

    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["endReason"], "time limit");
    ASSERT_EQ(j["workers"].size(), 3u) << j["workers"];
    int lostSlot = 0;
    for (const auto& w : j["workers"]) {
        if (w["end"] == "lost") lostSlot = w["slot"].get<int>();
    }
    ASSERT_NE(lostSlot, 0);
    const auto& replacement = j["workers"][2];
    EXPECT_EQ(replacement["slot"].get<int>(), lostSlot);
    EXPECT_EQ(replacement["end"], "stopped");
    EXPECT_GT(replacement["reports"].get<long>(), 0);
    EXPECT_TRUE(Has(ReadText(out_ + "/workers.log"), "ended unexpectedly"));
}

TEST_F(Tabu48, CtrlCWritesEverythingAndLeavesNothingRunning) {
    Start({"--workers", "2", "--time", "120", "--target", "1", "--out", out_});
    ASSERT_TRUE(Until([&] { return Workers().size() == 2 && fs::exists(out_ + "/best.tour"); }, 20))
        << Join(Ours());
    kill(child_, SIGINT);
    const Outcome o = Wait(30);
    ASSERT_EQ(o.status, 0) << Describe(o);
    ExpectAllOutputs();
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["endReason"], "interrupted");
    EXPECT_LT(j["seconds"].get<double>(), 60);
    for (const auto& w : j["workers"]) EXPECT_EQ(w["end"], "stopped") << w;
    EXPECT_TRUE(Has(o.out, "interrupted")) << o.out;
    // TearDown checks that no worker and no daemon of the run is left.
}

// A closed terminal (SIGHUP), Ctrl-\\ (SIGQUIT) and SIGTERM stop the run as Ctrl-C does: every
// result written, nothing left running (TearDown checks), the daemon halted.
class Tabu48Stopped : public Tabu48, public testing::WithParamInterface<int> {};

TEST_P(Tabu48Stopped, ByASignalWritesEverythingAndLeavesNothingRunning) {
    const int signal = GetParam();
    Start({"--workers", "1", "--time", "120", "--target", "1", "--out", out_});
    ASSERT_TRUE(Until([&] { return Workers().size() == 1 && fs::exists(out_ + "/best.tour"); }, 20))
        << Join(Ours());
    kill(child_, signal);
    const Outcome o = Wait(30);
    ASSERT_EQ(o.status, 0) << strsignal(signal) << ": " << Describe(o);
    ExpectAllOutputs();
    const std::string reason = RunJson()["endReason"];
    EXPECT_EQ(reason.rfind("stopped by SIG", 0), 0u) << reason;
    EXPECT_TRUE(Has(o.out, reason)) << o.out;
}

INSTANTIATE_TEST_SUITE_P(Signals, Tabu48Stopped, testing::Values(SIGHUP, SIGQUIT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

TEST_F(Tabu48, ASecondCtrlCEndsAtOnceAndStillKillsTheWorkers) {
    // A worker that ignores the request to end keeps the orderly shutdown waiting: the second
    // Ctrl-C comes in while it waits.
    env_.push_back("TABU48_FAKE_STUBBORN=1");
    env_.push_back("PVM_EXPORT=TABU48_FAKE_STUBBORN");
    const std::string fake = TABU48_BINARY_DIR "/tests/tabu48_fake_worker";
    Start({"--workers", "1", "--time", "120", "--target", "1", "--worker", fake, "--out", out_});
    ASSERT_TRUE(Until([&] { return Workers("tabu48_fake_wor").size() == 1; }, 20)) << Join(Ours());
    const int worker = Workers("tabu48_fake_wor").front();
    ASSERT_TRUE(Until([&] { return HasSignal(worker, "SigIgn", SIGTERM); }, 20))
        << "the worker ignores the request to end";
    kill(child_, SIGINT);
    // Two signals pending at once are one: the first is taken before the second is sent.
    ASSERT_TRUE(Until([&] { return !HasSignal(child_, "ShdPnd", SIGINT); }, 20));
    ASSERT_EQ(waitpid(child_, nullptr, WNOHANG), 0)
        << "the orderly shutdown is still waiting for the worker";
    kill(child_, SIGINT);
    const Outcome o = Wait(15);
    EXPECT_EQ(o.status, 130) << Describe(o);
    // Had the orderly wait run its course, the worker would have been told of as not confirming.
    EXPECT_FALSE(Has(o.err, "did not confirm its end")) << o.err;
    EXPECT_TRUE(Has(o.err, "stopping at once")) << o.err;
    EXPECT_TRUE(Workers("tabu48_fake_wor").empty()) << Join(Ours());
    EXPECT_EQ(RunJson()["exitStatus"], 130);
}

TEST_F(Tabu48, MalformedReportsAreAnsweredAndTheRunGoesOn) {
    const Outcome o = Run({"--workers", "1", "--time", "3", "--target", "1", "--worker",
                           TABU48_BINARY_DIR "/tests/tabu48_fake_worker", "--out", out_});
    ASSERT_EQ(o.status, 0) << Describe(o);
    const std::string log = ReadText(out_ + "/workers.log");
    EXPECT_TRUE(Has(log, "junk report answered with a payload")) << log;
    EXPECT_TRUE(Has(log, "lying report answered with a payload")) << log;
    EXPECT_TRUE(Has(log, "good report answered with a payload")) << log;
    EXPECT_TRUE(Has(log, "malformed report from worker 1")) << log;
    EXPECT_TRUE(Has(o.err, "malformed report")) << o.err;
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["reports"]["malformed"], 2);
    EXPECT_GT(j["reports"]["total"].get<long>(), 10) << "it went on answering";
    EXPECT_EQ(j["workers"][0]["malformedReports"], 2);
    EXPECT_EQ(j["workers"].size(), 1u) << "the fake worker was never lost";
}

TEST_F(Tabu48, JoinsARunningDaemonAndLeavesItRunning) {
    // The PVM console starts a daemon when none runs and leaves it running on "quit".
    const std::string console = dir_ + "/console.sh";
    std::ofstream(console) << "#!/bin/sh\necho \"$1\" | exec /usr/bin/pvm >/dev/null 2>&1\n";
    chmod(console.c_str(), 0755);
    auto pvmConsole = [&](const std::string& command) {
        const pid_t pid = Spawn(console, {command});
        int status = 0;
        waitpid(pid, &status, 0);
    };
    pvmConsole("quit");
    ASSERT_TRUE(Until([&] { return DaemonFileLeft(); }, 10)) << "no daemon to join";

    const Outcome o =
        Run({"--workers", "1", "--time", "2", "--target", "1", "--out", out_, "--verbose"});
    EXPECT_EQ(o.status, 0) << Describe(o);
    EXPECT_TRUE(Has(o.out, "joined the running PVM daemon")) << o.out;
    EXPECT_TRUE(DaemonFileLeft()) << "the daemon was not ours to halt";
    EXPECT_TRUE(Until([&] { return Workers().empty(); }, 5)) << Join(Ours());
    EXPECT_FALSE(Workers("pvmd").empty()) << Join(Ours());

    pvmConsole("halt");
    EXPECT_TRUE(Until([&] { return !DaemonFileLeft(); }, 10));
}

TEST_F(Tabu48, WorkersThatKeepDyingEndTheRunWithItsResults) {
    // A program that ends at once stands for a worker that crashes on start: its slot is given
    // up after three losses within a minute, and with no slot left the run ends. (Without the
    // proof, which would prove att48 optimal before any of this.)
    const Outcome o = Run(
        {"--workers", "1", "--time", "60", "--worker", "/bin/true", "--prove", "0", "--out", out_},
        60);
    EXPECT_EQ(o.status, 3) << Describe(o);
    EXPECT_TRUE(Has(o.err, "is not refilled")) << o.err;
    const nlohmann::json j = RunJson();
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["endReason"], "no workers left");
    EXPECT_EQ(j["exitStatus"], 3);
    ASSERT_EQ(j["workers"].size(), 3u);
    for (const auto& w : j["workers"]) EXPECT_EQ(w["end"], "lost") << w;
    EXPECT_LT(j["seconds"].get<double>(), 30);
    EXPECT_TRUE(fs::exists(out_ + "/convergence.csv"));
}

TEST_F(Tabu48, ALostDaemonEndsTheRunWithItsResultsAndNothingLeft) {
    Start({"--workers", "1", "--time", "60", "--target", "1", "--out", out_});
    ASSERT_TRUE(Until([&] { return Workers().size() == 1 && fs::exists(out_ + "/best.tour"); }, 20))
        << Join(Ours());
    const std::vector<int> daemons = Workers("pvmd");
    ASSERT_EQ(daemons.size(), 1u) << Join(Ours());
    kill(daemons.front(), SIGKILL);
    const Outcome o = Wait(30);
    EXPECT_EQ(o.status, 3) << Describe(o);
    EXPECT_TRUE(Has(o.err, "lost the PVM daemon")) << o.err;
    ExpectAllOutputs();
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["endReason"], "virtual machine lost");
    EXPECT_EQ(j["exitStatus"], 3);
    // TearDown checks that the worker is gone and the dead daemon's file with it.
}

TEST_F(Tabu48, AHostThatCannotJoinIsNamedOnceAndTheRunGoesOnHere) {
    const std::string hosts = dir_ + "/hosts";
    std::ofstream(hosts) << "# one host that does not exist\nno-such-host.invalid\n";
    const Outcome o =
        Run({"--hosts", hosts, "--workers", "1", "--time", "2", "--target", "1", "--out", out_});
    ASSERT_EQ(o.status, 0) << Describe(o);
    // PVM tells either that the name does not resolve or, where this machine's own name is a
    // loopback address, that no host can join at all.
    EXPECT_TRUE(
        Has(o.err, "tabu48: warning: host no-such-host.invalid (" + hosts + ":2) cannot join: "))
        << o.err;
    // Under LeakSanitizer its report of the library's suppressed leaks follows.
    EXPECT_EQ(Lines(o.err.substr(0, o.err.find("-----"))), 1) << o.err;
    ExpectAllOutputs();
    const nlohmann::json j = RunJson();
    ASSERT_EQ(j["hosts"].size(), 1u) << j["hosts"];
    EXPECT_EQ(j["hosts"][0]["master"], true);
    EXPECT_EQ(j["hosts"][0]["state"], "in use");
    EXPECT_EQ(j["options"]["hosts"], hosts);
    ASSERT_EQ(j["workers"].size(), 1u);
    EXPECT_GT(j["workers"][0]["reports"].get<long>(), 0);
}

TEST_F(Tabu48, FailuresAreOneLineWithTheirExitStatus) {
    const std::string bad = dir_ + "/bad.tsp";
    std::ofstream(bad) << "NAME : bad\nTYPE : TSP\nDIMENSION : 48\nEDGE_WEIGHT_TYPE : "
                          "EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 x 1\n";
    // gr48 with one distance changed: an instance whose optimum nobody knows.
    std::string otherText = ReadText(TABU48_SOURCE_DIR "/instances/gr48.tsp");
    ASSERT_NE(otherText.find(" 0 593 0 409"), std::string::npos);
    otherText.replace(otherText.find(" 0 593 0 409"), 12, " 0 594 0 409");
    const std::string other = dir_ + "/other48.tsp";
    std::ofstream(other) << otherText;
    const std::string badHosts = dir_ + "/hosts";
    std::ofstream(badHosts) << "* ep=/opt/t48\nalpha wd=/tmp\nbeta speed=3\n";
    fs::create_symlink(TABU48_BINARY_DIR "/tabu48", dir_ + "/link-to-tabu48");
    struct Case {
        std::string what;
        std::vector<std::string> args;
        int status;
        std::string says;
        bool leftoverDaemonFile = false;
    };
    const Case cases[] = {
        {"bad instance", {"--instance", bad}, 2, bad + ":7: "},
        {"missing instance", {"--instance", dir_ + "/none.tsp"}, 2, dir_ + "/none.tsp:0: "},
        {"bad option", {"--elite", "-2"}, 2, "--elite must be from 0 to 1000, not -2"},
        {"gap target without an optimum",
         {"--instance", other, "--target", "5%", "--prove", "0", "--runs", "2"},
         2,
         "--target 5% needs the optimum, and none is known for this instance: give --optimum"},
        {"no worker program",
         {"--worker", dir_ + "/none"},
         3,
         "cannot start the worker " + dir_ + "/none"},
        {"tabu48 as its own worker",
         {"--worker", dir_ + "/link-to-tabu48"},
         2,
         "--worker " + dir_ + "/link-to-tabu48 is tabu48 (the same file as "},
        {"bad hostfile", {"--hosts", badHosts}, 2, badHosts + ":3: unknown option 'speed='"},
        {"missing hostfile",
         {"--hosts", dir_ + "/none.hosts"},
         2,
         dir_ + "/none.hosts: cannot read the hostfile"},
        {"stale daemon file", {"--time", "1"}, 3, "rm " + DaemonFile(), true},
    };
    for (const Case& c : cases) {
        if (c.leftoverDaemonFile) std::ofstream(DaemonFile()) << pvmTmp_ << "/pvmtmp999999.0\n";
        const Outcome o = Run(c.args, 30);
        EXPECT_EQ(o.status, c.status) << c.what << "\n" << Describe(o);
        EXPECT_TRUE(Has(o.err, c.says)) << c.what << "\n" << o.err;
        EXPECT_EQ(Lines(o.err), 1) << c.what << "\n" << o.err;
        if (c.leftoverDaemonFile) {
            EXPECT_TRUE(DaemonFileLeft()) << "not ours to remove";
            fs::remove(DaemonFile());
        }
        EXPECT_TRUE(Ours().empty()) << c.what << ": " << Join(Ours());
    }
}

// A worker program that starts but never reports (it waits for something that never comes): it
// is lost after the first-report deadline, and a run in which no worker ever reports ends with
// its own line rather than at the time limit as if all were well.
TEST_F(Tabu48, WorkersThatNeverReportEndTheRunEarly) {
    const std::string mute = dir_ + "/mute-worker.sh";
    std::ofstream(mute) << "#!/bin/sh\nexec sleep 600\n";
    fs::permissions(mute, fs::perms::owner_all);
    // Without the proof, which would prove att48 optimal before any worker could report.
    const Outcome o = Run(
        {"--workers", "1", "--time", "60", "--worker", mute, "--prove", "0", "--out", out_}, 60);
    EXPECT_EQ(o.status, 3) << Describe(o);
    EXPECT_TRUE(Has(o.err, "tabu48: no worker has reported within 6 s")) << o.err;
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["endReason"], "no worker reported");
    EXPECT_EQ(j["exitStatus"], 3);
    EXPECT_LT(j["seconds"].get<double>(), 20);
    EXPECT_EQ(j["workers"][0]["end"], "lost") << j["workers"];
    EXPECT_FALSE(fs::exists(out_ + "/best.tour"));
    EXPECT_FALSE(Has(o.out, "best.tour")) << "the summary names only files that exist\n" << o.out;
}

TEST_F(Tabu48, TargetNoneRunsAKnownInstanceToTheTimeLimit) {
    const Outcome o = Run({"--workers", "1", "--time", "2", "--target", "none", "--out", out_});
    ASSERT_EQ(o.status, 0) << Describe(o);
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["endReason"], "time limit");
    EXPECT_TRUE(j["options"]["target"].is_null());
    EXPECT_EQ(j["options"]["targetFrom"], "--target none");
    EXPECT_EQ(j["instance"]["knownOptimum"], 10628) << "the gap is still measured";
}

TEST_F(Tabu48, AFolderWithAnEarlierRunsResultsIsNotWrittenOver) {
    fs::create_directories(out_);
    std::ofstream(out_ + "/best.tour") << "an earlier run's tour\n";
    const Outcome o = Run({"--workers", "1", "--time", "2", "--out", out_});
    EXPECT_EQ(o.status, 2) << Describe(o);
    EXPECT_TRUE(Has(o.err, "already holds a run's results (best.tour)")) << o.err;
    EXPECT_EQ(ReadText(out_ + "/best.tour"), "an earlier run's tour\n") << "nothing is touched";
    EXPECT_FALSE(fs::exists(out_ + "/run.json"));
}

// The workers here read the run's own copy of the instance: a file changed during the run
// changes nothing, and the results folder holds the instance the run solved.
TEST_F(Tabu48, WorkersReadTheRunsOwnCopyOfTheInstance) {
    const std::string instance = dir_ + "/mine.tsp";
    fs::copy_file(TABU48_SOURCE_DIR "/instances/att48.tsp", instance);
    Start({"--instance", instance, "--workers", "1", "--time", "120", "--target", "1", "--out",
           out_});
    ASSERT_TRUE(Until([&] { return Workers().size() == 1 && fs::exists(out_ + "/best.tour"); }, 20))
        << Join(Ours());
    const std::string environment =
        ReadText("/proc/" + std::to_string(Workers().front()) + "/environ");
    EXPECT_TRUE(
        Has(environment, "TABU48_INSTANCE=" + fs::absolute(out_).string() + "/instance.tsp"))
        << "the worker was pointed at the copy";
    std::ofstream(instance, std::ios::trunc) << "NAME : changed\n";
    kill(child_, SIGINT);
    const Outcome o = Wait(30);
    ASSERT_EQ(o.status, 0) << Describe(o);
    EXPECT_EQ(ReadText(out_ + "/instance.tsp"), ReadText(TABU48_SOURCE_DIR "/instances/att48.tsp"));
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["instance"]["snapshot"], "instance.tsp");
    const std::string digest = j["instance"]["digest"];
    EXPECT_EQ(digest.substr(0, digest.find(':')),
              std::to_string(fs::file_size(out_ + "/instance.tsp")));
}

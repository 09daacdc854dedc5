// Runs with relays on this machine, run as a user runs them.

#include "tests/e2e/Tabu48Fixture.h"

namespace {
using namespace e2e;
}  // namespace

// Relays on this machine: each keeps its workers and answers them; the record is as complete as
// a flat run's, and reports.total still counts the workers' reports.
TEST_F(Tabu48, RelaysKeepTheirWorkersAndTheRecordStaysComplete) {
    const Outcome o =
        Run({"--workers", "4", "--relays", "2", "--time", "2", "--target", "none", "--out", out_});
    ASSERT_EQ(o.status, 0) << Describe(o);
    ExpectAllOutputs();
    const nlohmann::json j = RunJson();
    ASSERT_EQ(j["relays"].size(), 2u) << j["relays"];
    long relayReports = 0;
    for (const auto& r : j["relays"]) {
        EXPECT_EQ(r["workers"], 2);
        EXPECT_EQ(r["restarts"], 0);
        EXPECT_GT(r["summaries"].get<long>(), 0);
        relayReports += r["reports"].get<long>();
    }
    ASSERT_EQ(j["workers"].size(), 4u) << j["workers"];
    std::set<long> seeds, slots;
    long workerReports = 0;
    for (const auto& w : j["workers"]) {
        seeds.insert(w["seed"].get<long>());
        slots.insert(w["slot"].get<long>());
        EXPECT_EQ(w["end"], "stopped");
        EXPECT_GT(w["reports"].get<long>(), 0);
        EXPECT_FALSE(w["best"].is_null());
        EXPECT_FALSE(w["processorShare"].is_null());
        workerReports += w["reports"].get<long>();
    }
    EXPECT_EQ(seeds.size(), 4u) << "each worker its own seed";
    EXPECT_EQ(slots, (std::set<long>{1, 2, 3, 4}));
    EXPECT_EQ(j["reports"]["total"].get<long>(), workerReports);
    EXPECT_EQ(relayReports, workerReports);
    const std::string log = ReadText(out_ + "/workers.log");
    EXPECT_TRUE(Has(log, "relay 1 (t")) << log;
    for (const char* who : {"worker 1 (t", "worker 4 (t"})
        EXPECT_TRUE(Has(log, std::string(who)) && Has(log, "local min = ")) << who;

    // The relays passed their workers' flight records on: every worker replays as in a flat run.
    ASSERT_FALSE(j["flightRecord"].is_null());
    child_ = Spawn(TABU48_BINARY_DIR "/tabu48", {"replay", out_});
    const Outcome replayed = Wait(300);
    ASSERT_EQ(replayed.status, 0) << Describe(replayed);
    for (int i = 0; i < 4; ++i) {
        const std::string line = "worker " + std::to_string(i + 1) + ": replayed " +
                                 std::to_string(j["workers"][i]["reports"].get<long>()) +
                                 " reports, identical";
        EXPECT_TRUE(Has(replayed.out, line)) << line << "\n" << replayed.out;
    }
}

// A relay killed mid-run takes its workers with it; the master starts a new one on this machine
// with fresh seeds, and the run ends in order with nothing left running.
TEST_F(Tabu48, AKilledRelayIsReplacedWithItsWorkers) {
    Start({"--workers", "4", "--relays", "2", "--time", "60", "--target", "none", "--out", out_});
    ASSERT_TRUE(
        Until([&] { return Workers().size() == 4 && Workers("tabu48-relay").size() == 2; }, 30))
        << Join(Ours());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<int> before = Workers();
    const int relay = Workers("tabu48-relay").front();
    const Clock::time_point killed = Clock::now();
    kill(relay, SIGKILL);
    // Replaced: two relays again, none of them the killed one, and four workers, two of them new.
    ASSERT_TRUE(Until(
        [&] {
            const std::vector<int> relays = Workers("tabu48-relay"), workers = Workers();
            int fresh = 0;
            for (int w : workers)
                fresh += std::find(before.begin(), before.end(), w) == before.end();
            return relays.size() == 2 &&
                   std::find(relays.begin(), relays.end(), relay) == relays.end() &&
                   workers.size() == 4 && fresh == 2;
        },
        30))
        << Join(Ours());
    const double replaced = std::chrono::duration<double>(Clock::now() - killed).count();
    RecordProperty("secondsToReplaceARelay", std::to_string(replaced));
    std::printf("relay replaced with its workers within %.2f s\n", replaced);
    kill(child_, SIGINT);
    const Outcome o = Wait(60);
    ASSERT_EQ(o.status, 0) << Describe(o);
    EXPECT_TRUE(Has(o.err, "ended unexpectedly")) << o.err;
    EXPECT_TRUE(Has(o.err, "starting a new relay with fresh seeds")) << o.err;

    const nlohmann::json j = RunJson();
    ASSERT_EQ(j["relays"].size(), 3u) << j["relays"];
    int lost = 0, restarted = 0;
    for (const auto& r : j["relays"]) {
        lost += r["lost"].get<bool>();
        restarted += r["restarts"].get<int>();
    }
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(restarted, 1);
    ASSERT_EQ(j["workers"].size(), 6u) << j["workers"];
    std::set<long> seeds;
    int workersLost = 0;
    for (const auto& w : j["workers"]) {
        seeds.insert(w["seed"].get<long>());
        workersLost += w["end"] == "lost";
    }
    EXPECT_EQ(seeds.size(), 6u) << "fresh seeds for the new relay's workers";
    EXPECT_EQ(workersLost, 2);
}

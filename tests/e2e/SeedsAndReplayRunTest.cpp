// A run's seeds and its flight record: every worker seeded from the run's seed at its start, and
// every worker's search run again by tabu48 replay, exactly as it went.

#include "tests/e2e/Tabu48Fixture.h"

namespace {
using namespace e2e;
}  // namespace

// Every worker gets its seed from the run's at its start: no waiting between starts, each seed
// its own, all of them in run.json and in the workers' environment.
TEST_F(Tabu48, WorkersStartAtOnceEachWithASeedOfItsOwn) {
    Start(
        {"--workers", "4", "--time", "120", "--target", "none", "--seed", "12345", "--out", out_});
    ASSERT_TRUE(Until([&] { return Workers().size() == 4; }, 30)) << Join(Ours());
    std::set<std::string> exported;
    for (const int pid : Workers()) {
        std::string environ = "\n" + ReadText("/proc/" + std::to_string(pid) + "/environ");
        for (char& c : environ) c = c == '\0' ? '\n' : c;
        const std::string name = "\nTABU48_SEED=";
        const auto at = environ.find(name);
        if (at == std::string::npos) continue;
        const auto from = at + name.size();
        exported.insert(environ.substr(from, environ.find('\n', from) - from));
    }
    kill(child_, SIGINT);
    const Outcome o = Wait(30);
    ASSERT_EQ(o.status, 0) << Describe(o);
    EXPECT_TRUE(Has(o.out, "seed 12345")) << o.out;

    const nlohmann::json j = RunJson();
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["seed"].get<std::uint64_t>(), 12345u);
    ASSERT_EQ(j["workers"].size(), 4u) << j["workers"];
    coordinator::WorkerSeeds expected(12345);
    std::set<std::string> recorded;
    double first = 1e9, last = 0;
    for (const auto& w : j["workers"]) {
        const std::uint32_t seed = w["seed"].get<std::uint32_t>();
        EXPECT_EQ(seed, expected.Next()) << "the same --seed, the same seeds";
        recorded.insert(std::to_string(seed));
        first = std::min(first, w["startedSeconds"].get<double>());
        last = std::max(last, w["startedSeconds"].get<double>());
    }
    EXPECT_EQ(recorded.size(), 4u) << "all different";
    EXPECT_EQ(exported, recorded) << "each worker was started with its seed";
    EXPECT_LE(last - first, 1.5) << "started together, not one second apart";
}

// Every worker of a real run searches again, in tabu48 replay, exactly as it did; a checkpoint
// changed in the record is found.
TEST_F(Tabu48, ARunIsReplayedIdenticallyAndAChangedRecordIsCaught) {
    const Outcome o = Run({"--workers", "2", "--time", "2", "--target", "none", "--out", out_});
    ASSERT_EQ(o.status, 0) << Describe(o);
    ASSERT_TRUE(fs::exists(out_ + "/flight.rec"));
    const nlohmann::json j = RunJson();
    ASSERT_EQ(j["workers"].size(), 2u);
    EXPECT_EQ(j["flightRecord"]["bytes"].get<std::uint64_t>(), fs::file_size(out_ + "/flight.rec"));

    child_ = Spawn(TABU48_BINARY_DIR "/tabu48", {"replay", out_});
    const Outcome replayed = Wait(300);
    ASSERT_EQ(replayed.status, 0) << Describe(replayed);
    for (int i = 0; i < 2; ++i) {
        const std::string line = "worker " + std::to_string(i + 1) + ": replayed " +
                                 std::to_string(j["workers"][i]["reports"].get<long>()) +
                                 " reports, identical";
        EXPECT_TRUE(Has(replayed.out, line)) << line << "\n" << replayed.out;
    }

    // The record ends with worker 1's end ('E', u32 worker, u64 reports, u64 chain) and 'Z'.
    std::string bytes = Unzip(out_ + "/flight.rec");
    ASSERT_GE(bytes.size(), 22u);
    ASSERT_EQ(bytes.substr(bytes.size() - 22, 2), std::string("E\x01", 2));
    ASSERT_EQ(bytes.back(), 'Z');
    bytes[bytes.size() - 2] ^= 1;
    Zip(bytes, out_ + "/flight.rec");
    child_ = Spawn(TABU48_BINARY_DIR "/tabu48", {"replay", out_, "--index", "2"});
    const Outcome caught = Wait(300);
    EXPECT_EQ(caught.status, 1) << Describe(caught);
    EXPECT_TRUE(Has(caught.out, "worker 2: differs")) << caught.out;
}

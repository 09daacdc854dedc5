// The results folder as runs meet it: two runs started into one folder, every file a run
// leaves keeping the next one out, run.json from the start of the search, and a stop once the
// best is proven, which the proof after the search does not hold up.

#include "output/ResultsFolder.h"
#include "tests/e2e/Tabu48Fixture.h"

namespace e2e {
namespace {

// A second tabu48 beside the fixture's own, its output in files of its own.
class TwoRuns : public Tabu48 {
protected:
    void TearDown() override {
        if (second_ > 0) {
            kill(second_, SIGKILL);
            waitpid(second_, nullptr, 0);
        }
        Tabu48::TearDown();
    }

    // As Spawn starts the first, with the same environment and folder.
    void StartSecond(const std::vector<std::string>& args) {
        second_ = Spawn(TABU48_BINARY_DIR "/tabu48", args, -1, "2");
    }

    // The second run's outcome; kill it past the hang guard.
    Outcome WaitSecond(double seconds) {
        Outcome outcome;
        int status = 0;
        const bool ended =
            Until([&] { return waitpid(second_, &status, WNOHANG) == second_; }, seconds);
        if (!ended) {
            outcome.timedOut = true;
            kill(second_, SIGKILL);
            waitpid(second_, &status, 0);
        }
        second_ = 0;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = ReadText(dir_ + "/stdout2");
        outcome.err = ReadText(dir_ + "/stderr2");
        return outcome;
    }

    pid_t second_ = 0;
};

// Whichever of the two takes the folder runs; the other is refused with one line and adds
// nothing, so that what the folder holds is one run's alone.
TEST_F(TwoRuns, StartedTogetherIntoOneFolderOnlyOneRuns) {
    const std::string att48 = TABU48_SOURCE_DIR "/instances/att48.tsp";
    const std::string gr48 = TABU48_SOURCE_DIR "/instances/gr48.tsp";
    Start({"--instance", att48, "--workers", "1", "--time", "20", "--out", out_});
    StartSecond({"--instance", gr48, "--workers", "1", "--time", "20", "--out", out_});
    const Outcome first = Wait(90);
    const Outcome second = WaitSecond(90);
    ASSERT_FALSE(first.timedOut || second.timedOut) << Describe(first) << Describe(second);

    const bool firstRan = first.status == 0;
    const Outcome& ran = firstRan ? first : second;
    const Outcome& refused = firstRan ? second : first;
    ASSERT_EQ(ran.status, 0) << Describe(ran);
    ASSERT_EQ(refused.status, 2) << Describe(refused);
    EXPECT_EQ(Lines(refused.err), 1) << Describe(refused);
    EXPECT_EQ(refused.err.rfind("tabu48: --out " + out_ + " ", 0), 0u) << Describe(refused);
    EXPECT_EQ(refused.out, "");

    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["instance"]["name"], firstRan ? "att48" : "gr48") << j["instance"];
    EXPECT_EQ(ReadText(out_ + "/instance.tsp"), ReadText(firstRan ? att48 : gr48))
        << "the instance the run that took the folder solved";
    const std::string claim = ReadText(out_ + "/tabu48.claim");
    EXPECT_TRUE(Has(claim, "tabu48 pid ")) << claim;
}

// Each file a proven run leaves, alone in a folder, keeps a run out of that folder.
TEST_F(Tabu48, EveryFileARunLeavesKeepsTheNextRunOut) {
    const Outcome o = Run({"--workers", "1", "--time", "60", "--out", out_}, 120);
    ASSERT_EQ(o.status, 0) << Describe(o);
    ASSERT_TRUE(fs::exists(out_ + "/proof.json")) << Describe(o);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(out_)) {
        const std::string name = entry.path().filename().string();
        const std::string alone = dir_ + "/alone-" + name;
        fs::create_directory(alone);
        fs::copy_file(entry.path(), alone + "/" + name);
        EXPECT_EQ(coordinator::EarlierResultIn(alone), name);
        ++files;
    }
    EXPECT_GE(files, 9) << "the results, the instance, the proof and the claim";
}

// run.json is there before the start line is shown; a stop once the best is proven ends the run
// without the proof after the search, which says so, and leaves run.json finished.
TEST_F(Tabu48, RunJsonComesFirstAndAStopSkipsTheProofAfterTheSearch) {
    Start({"--workers", "1", "--time", "120", "--target", "none", "--seed", "5", "--out", out_});
    ASSERT_TRUE(Until([&] { return Has(ReadText(dir_ + "/stdout"), "results in "); }, 60))
        << ReadText(dir_ + "/stderr");
    const nlohmann::json early = RunJson();
    ASSERT_TRUE(early.is_object()) << "no run.json at the start line";
    EXPECT_EQ(early["seed"], 5u);
    EXPECT_TRUE(early["endReason"].is_null());

    ASSERT_TRUE(Until([&] { return Has(ReadText(dir_ + "/stdout"), "proven optimal"); }, 60))
        << ReadText(dir_ + "/stdout");
    kill(child_, SIGTERM);
    const Outcome o = Wait(10);  // a hang guard: the run ends within about 2 s
    ASSERT_FALSE(o.timedOut) << Describe(o);
    EXPECT_EQ(o.status, 0) << Describe(o);
    EXPECT_TRUE(Has(o.err,
                    "tabu48: warning: no proof.json: the run was stopped before branch "
                    "and cut had proven the best tour again\n"))
        << Describe(o);
    EXPECT_FALSE(fs::exists(out_ + "/proof.json"));
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["endReason"], "stopped by SIGTERM") << Describe(o);
    EXPECT_EQ(j["exitStatus"], 0);
}

}  // namespace
}  // namespace e2e

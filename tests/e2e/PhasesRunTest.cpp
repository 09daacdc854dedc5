// run.json's phases: where the whole process's time went, one stretch after another, for a run
// proven before its time is up and for one that runs to its time limit.

#include "tests/e2e/Tabu48Fixture.h"

namespace {
using namespace e2e;

// Every phase a run that searches goes through, in the order it goes through them.
const std::vector<std::string> kPhases = {
    "reader",    "rootBound", "firstFiles", "daemon",      "hosts",        "startLine",
    "spawn",     "search",    "workersEnd", "improverEnd", "flightRecord", "proofAfter",
    "lastFiles", "pictures",  "runJson",    "summary",     "halt"};

struct PhasesCase {
    const char* what;
    std::vector<std::string> args;
    const char* endReason;
};

void PrintTo(const PhasesCase& c, std::ostream* os) { *os << c.what; }

class Tabu48Phases : public Tabu48, public testing::WithParamInterface<PhasesCase> {};

TEST_P(Tabu48Phases, FollowOneAnotherWithinTheWholeProcess) {
    const PhasesCase& c = GetParam();
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", out_, "--quiet"});
    const Clock::time_point began = Clock::now();
    const Outcome o = Run(args);
    const double whole = std::chrono::duration<double>(Clock::now() - began).count();
    ASSERT_EQ(o.status, 0) << Describe(o);
    const nlohmann::json j = RunJson();
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["endReason"], c.endReason);

    const nlohmann::json& phases = j["phases"];
    ASSERT_TRUE(phases.is_array()) << j;
    std::vector<std::string> names;
    double sum = 0, end = 0;
    for (const nlohmann::json& phase : phases) {
        const std::string name = phase["name"];
        const double from = phase["from"], seconds = phase["seconds"];
        names.push_back(name);
        EXPECT_GE(seconds, 0) << name;
        EXPECT_GE(from, end - 1e-9) << name << " begins before the phase before it ends";
        end = from + seconds;
        sum += seconds;
    }
    EXPECT_EQ(names, kPhases);
    EXPECT_LE(sum, whole) << "the phases took longer than the process";
    EXPECT_LE(end, whole);
    // The search's own clock runs from the hosts' setting up to the workers' end.
    const auto ends = [&](const std::string& name) {
        const nlohmann::json& phase =
            phases[std::find(names.begin(), names.end(), name) - names.begin()];
        return phase["from"].get<double>() + phase["seconds"].get<double>();
    };
    EXPECT_LE(j["seconds"].get<double>(), ends("workersEnd") - ends("hosts") + 1e-9);
    EXPECT_GE(j["seconds"].get<double>(), ends("search") - ends("hosts") - 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Tabu48Phases,
    testing::Values(PhasesCase{"ProvenAtTheRoot", {}, "proven optimal"},
                    PhasesCase{"ToTheTimeLimit",
                               {"--workers", "2", "--time", "1", "--target", "none"},
                               "time limit"}),
    [](const testing::TestParamInfo<PhasesCase>& info) { return std::string(info.param.what); });

}  // namespace

// tabu48 on an asymmetric instance, run for real: read, searched, improved and proven, the tour
// written in its direction of travel, the record replayed.

#include <algorithm>

#include "tests/e2e/Tabu48Fixture.h"

namespace {
using namespace e2e;
}  // namespace

TEST_F(Tabu48, AnAsymmetricInstanceIsProvenOptimalAndItsTourRunsItsWay) {
    const std::string instance = dir_ + "/ry48p.atsp";
    fs::copy_file(TABU48_SOURCE_DIR "/instances/ry48p.atsp", instance);
    const Outcome o =
        Run({"--instance", instance, "--workers", "2", "--time", "120", "--out", out_}, 180);
    ASSERT_EQ(o.status, 0) << Describe(o);
    EXPECT_TRUE(Has(o.out, "tabu48: ry48p (48 cities, asymmetric, known optimum 14422)")) << o.out;
    EXPECT_TRUE(Has(o.out, "proven optimal")) << o.out;

    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["endReason"], "proven optimal");
    EXPECT_EQ(j["instance"]["asymmetric"], true);
    EXPECT_EQ(j["bound"]["optimum"].get<double>(), 14422);
    EXPECT_EQ(j["best"]["cost"].get<double>(), 14422);

    // best.tour costs what the run says in the order the file gives; backwards it costs more.
    const problem::Instance ry48p = problem::ReadInstance(instance);
    std::vector<int> tour = problem::ReadTour(out_ + "/best.tour");
    EXPECT_EQ(problem::TourLength(ry48p, tour), 14422);
    std::reverse(tour.begin(), tour.end());
    EXPECT_GT(problem::TourLength(ry48p, tour), 14422);

    const std::string picture = ReadText(out_ + "/tour.svg");
    EXPECT_TRUE(Has(picture, "ry48p: length 14422")) << picture;
    EXPECT_TRUE(Has(picture, "No city coordinates")) << picture;
    // Branch and cut, which the certificate comes from, reads symmetric matrices only.
    EXPECT_FALSE(fs::exists(out_ + "/proof.json"));

    // Each worker's reports are replayed bit for bit from the record.
    child_ = Spawn(TABU48_BINARY_DIR "/tabu48", {"replay", out_});
    const Outcome replayed = Wait(300);
    ASSERT_EQ(replayed.status, 0) << Describe(replayed);
    EXPECT_TRUE(Has(replayed.out, "identical")) << replayed.out;
    EXPECT_FALSE(Has(replayed.out, "differs")) << replayed.out;
}

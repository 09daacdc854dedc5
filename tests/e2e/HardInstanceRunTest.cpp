// tabu48 on an instance built to defeat the 1-tree bound: the cuts lift the bound well above it,
// and run.json and convergence.svg show how it rose.

#include "tests/e2e/Tabu48Fixture.h"

namespace {
using namespace e2e;
}  // namespace

TEST_F(Tabu48, OnAHardInstanceTheCutsLiftTheBoundAndItsRiseIsRecorded) {
    const std::string instance = dir_ + "/gr48_hard.tsp";
    fs::copy_file(TABU48_SOURCE_DIR "/instances/gr48_hard.tsp", instance);
    // The proof's thread at the workers' priority, so that a loaded machine still gives it time.
    const Outcome o = Run({"--instance", instance, "--workers", "1", "--time", "6", "--target",
                           "none", "--improver-nice", "0", "--out", out_},
                          180);
    ASSERT_EQ(o.status, 0) << Describe(o);
    EXPECT_TRUE(Has(o.out, "proof open")) << o.out;

    const nlohmann::json j = RunJson();
    const nlohmann::json& steps = j["bound"]["steps"];
    ASSERT_TRUE(steps.is_array());
    ASSERT_GE(steps.size(), 2u) << j["bound"];
    for (std::size_t k = 1; k < steps.size(); ++k) {
        EXPECT_GE(steps[k][0].get<double>(), steps[k - 1][0].get<double>()) << steps;
        EXPECT_GT(steps[k][1].get<double>(), steps[k - 1][1].get<double>()) << steps;
    }
    // The Held-Karp bound at the start is 819; subtour cuts, blossoms and combs take the root of
    // branch and cut to 878, below the best known tour, 999.
    EXPECT_LE(steps[0][1].get<double>(), 830) << steps;
    EXPECT_GE(j["bound"]["lower"].get<double>(), 870) << j["bound"];
    EXPECT_LE(j["bound"]["lower"].get<double>(), 999) << j["bound"];
    EXPECT_EQ(j["bound"]["lower"], steps.back()[1]);

    const std::string picture = ReadText(out_ + "/convergence.svg");
    EXPECT_TRUE(Has(picture, "<polyline class=\"bound\"")) << "the bound drawn as it rose";
}

// tabu48 run for real on instances of other sizes than 48: the workers search them, the results
// name the size, best.tour is a tour of every city costing what run.json says, and the record
// replays.

#include <random>
#include <string>

#include "tests/e2e/Tabu48Fixture.h"

namespace {
using namespace e2e;

// An instance of the given size from a fixed seed: cities on a 1000 x 1000 square (EUC_2D), or,
// without coordinates, a FULL_MATRIX of whole weights 1..999, the same each way.
std::string Instance(int cities, bool coordinates, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::string text = "NAME : size" + std::to_string(cities) +
                       "\nTYPE : TSP\nDIMENSION : " + std::to_string(cities) + "\n";
    if (coordinates) {
        text += "EDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n";
        for (int c = 1; c <= cities; ++c)
            text += std::to_string(c) + " " + std::to_string(engine() % 1000) + " " +
                    std::to_string(engine() % 1000) + "\n";
    } else {
        std::vector<unsigned> w(static_cast<size_t>(cities) * cities, 0);
        for (int i = 0; i < cities; ++i)
            for (int j = i + 1; j < cities; ++j)
                w[i * cities + j] = w[j * cities + i] = 1 + engine() % 999;
        text +=
            "EDGE_WEIGHT_TYPE : EXPLICIT\nEDGE_WEIGHT_FORMAT : FULL_MATRIX\nEDGE_WEIGHT_SECTION\n";
        for (int i = 0; i < cities; ++i) {
            for (int j = 0; j < cities; ++j) text += std::to_string(w[i * cities + j]) + " ";
            text += "\n";
        }
    }
    return text + "EOF\n";
}

}  // namespace

TEST_F(Tabu48, InstancesOfOtherSizesAreSearchedAndTheirToursWrittenWhole) {
    const struct {
        int cities;
        bool coordinates;
        const char* prove;  // the proof closes at once on the small one; off on the larger
    } cases[] = {{17, false, "30"}, {120, true, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cities) + " cities");
        fs::remove_all(out_);
        const std::string instance = dir_ + "/size" + std::to_string(c.cities) + ".tsp";
        { std::ofstream(instance) << Instance(c.cities, c.coordinates, 11); }
        const Outcome o = Run({"--instance", instance, "--workers", "2", "--time", "3", "--target",
                               "none", "--prove", c.prove, "--seed", "5", "--out", out_},
                              120);
        ASSERT_EQ(o.status, 0) << Describe(o);
        EXPECT_TRUE(Has(o.out, "tabu48: size" + std::to_string(c.cities) + " (" +
                                   std::to_string(c.cities) + " cities"))
            << o.out;
        ExpectAllOutputs();

        const nlohmann::json j = RunJson();
        EXPECT_EQ(j["instance"]["cities"], c.cities);
        EXPECT_GT(j["reports"]["total"].get<long>(), 0) << "the workers searched";
        const problem::Instance read = problem::ReadInstance(instance);
        const std::vector<int> tour = problem::ReadTour(out_ + "/best.tour");
        EXPECT_EQ(tour.size(), static_cast<size_t>(c.cities));
        EXPECT_TRUE(
            Has(ReadText(out_ + "/best.tour"), "DIMENSION : " + std::to_string(c.cities) + "\n"));
        EXPECT_EQ(problem::TourLength(read, tour), j["best"]["cost"].get<double>());

        const std::string picture = ReadText(out_ + "/tour.svg");
        EXPECT_EQ(Has(picture, "No city coordinates"), !c.coordinates);

        child_ = Spawn(TABU48_BINARY_DIR "/tabu48", {"replay", out_});
        const Outcome replayed = Wait(300);
        ASSERT_EQ(replayed.status, 0) << Describe(replayed);
        EXPECT_TRUE(Has(replayed.out, "identical")) << replayed.out;
        EXPECT_FALSE(Has(replayed.out, "differs")) << replayed.out;
    }
}

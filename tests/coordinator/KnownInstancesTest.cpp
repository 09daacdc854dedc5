#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "coordinator/KnownInstances.h"
#include "problem/Tsplib.h"
#include "tests/common/Fixtures.h"

using coordinator::MatrixChecksum;
using coordinator::RecogniseInstance;
using coordinator::RecogniseShippedInstance;

namespace {

TEST(KnownInstances, ShippedInstancesAreRecognisedWithTheirOptimum) {
    struct Case {
        std::string file;
        std::string name;
        double optimum;
    };
    for (const Case& c : {Case{"att48.tsp", "att48", 10628}, Case{"gr48.tsp", "gr48", 5046},
                          Case{"hk48.tsp", "hk48", 11461}, Case{"ry48p.atsp", "ry48p", 14422},
                          Case{"ftv47.atsp", "ftv47", 1776}}) {
        const auto known =
            RecogniseInstance(problem::ReadInstance(TABU48_SOURCE_DIR "/instances/" + c.file));
        ASSERT_TRUE(known) << c.file;
        EXPECT_EQ(known->name, c.name);
        EXPECT_EQ(known->optimum, c.optimum);
    }
    const auto builtin = RecogniseInstance(problem::BuiltinInstance());
    ASSERT_TRUE(builtin);
    EXPECT_EQ(builtin->name, "att48");
}

TEST(KnownInstances, RecognisedByTheDistancesNotByTheName) {
    const std::string text = coordinator_test::ReadText(TABU48_SOURCE_DIR "/instances/gr48.tsp");
    ASSERT_NE(text.find("NAME : gr48"), std::string::npos);

    std::string renamed = text;
    renamed.replace(renamed.find("NAME : gr48"), 11, "NAME : mine");
    const auto known = RecogniseInstance(problem::ParseInstance(renamed, "renamed.tsp"));
    ASSERT_TRUE(known) << "a renamed copy is still gr48";
    EXPECT_EQ(known->name, "gr48");

    // Same name, one distance changed: another instance, whose optimum we do not know.
    problem::Instance changed = problem::ParseInstance(text, "gr48.tsp");
    changed.distances[1 * 48 + 2] += 1;
    EXPECT_FALSE(RecogniseInstance(changed));
    problem::Instance att = problem::BuiltinInstance();
    std::swap(att.distances[5], att.distances[6]);
    EXPECT_FALSE(RecogniseInstance(att));
}

// Every row of instances/optima.csv is known for a gap target, with the optimum the table gives;
// only att48 and gr48 are also a run's default target.
TEST(KnownInstances, TheTestInstancesAreKnownForGapsOnly) {
    std::istringstream table(coordinator_test::ReadText(TABU48_SOURCE_DIR "/instances/optima.csv"));
    std::string line;
    std::getline(table, line);  // header
    int rows = 0;
    while (std::getline(table, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string name, optimum;
        std::getline(fields, name, ',');
        std::getline(fields, optimum, ',');
        const problem::Instance instance =
            problem::ReadInstance(coordinator_test::InstancePath(name));
        const auto known = RecogniseShippedInstance(instance);
        if (!known) {
            ADD_FAILURE() << name << " not recognised: its checksum is 0x" << std::hex
                          << MatrixChecksum(instance.distances);
            continue;
        }
        EXPECT_EQ(known->name, name);
        EXPECT_EQ(known->optimum, std::stod(optimum)) << name;
        EXPECT_FALSE(RecogniseInstance(instance)) << name << " keeps the proof as its default";
        ++rows;
    }
    EXPECT_GT(rows, 0);
    const auto att = RecogniseShippedInstance(problem::BuiltinInstance());
    ASSERT_TRUE(att);
    EXPECT_EQ(att->optimum, 10628);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "coordinator/KnownInstances.h"
#include "problem/Tsplib.h"
#include "tests/coordinator/Fixtures.h"

using coordinator::RecogniseInstance;

namespace {

TEST(KnownInstances, ShippedInstancesAreRecognisedWithTheirOptimum) {
    struct Case {
        std::string file;
        std::string name;
        double optimum;
    };
    for (const Case& c : {Case{"att48.tsp", "att48", 10628}, Case{"gr48.tsp", "gr48", 5046}}) {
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

}  // namespace

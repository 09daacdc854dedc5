#include <gtest/gtest.h>

#include "coordinator/EndRule.h"

namespace coordinator {
namespace {

TEST(EndRule, TheDefaultTargetIsTheProvenOptimum) {
    struct Case {
        const char* what;
        EndFacts facts;
        std::optional<std::string> reason;
        bool awaits;
    };
    const std::optional<double> none;
    const Case cases[] = {
        {"nothing found yet", {false, none, none, none, true}, std::nullopt, false},
        {"unknown instance, proof open", {false, none, 2200.0, none, true}, std::nullopt, false},
        {"unknown instance, best proven",
         {false, none, 2183.0, 2183.0, false},
         "proven optimal",
         false},
        {"proven, but the best is not there yet (the proof's tours kept out)",
         {false, none, 2190.0, 2183.0, false},
         std::nullopt,
         false},
        {"real weights: equal within the proof's tolerance",
         {false, none, 1777.9250000000002, 1777.9249999999995, false},
         "proven optimal",
         false},
        {"known optimum reached, the proof may still close",
         {false, 10628.0, 10628.0, none, true},
         std::nullopt,
         true},
        {"known optimum reached, the proof cannot close any more",
         {false, 10628.0, 10628.0, none, false},
         "target reached",
         false},
        {"known optimum reached and proven",
         {false, 10628.0, 10628.0, 10628.0, false},
         "proven optimal",
         false},
        {"known optimum not reached", {false, 10628.0, 10700.0, none, true}, std::nullopt, false},
        {"explicit target reached while proving",
         {true, 15000.0, 14000.0, none, true},
         "target reached",
         false},
        {"explicit target: a proof does not end the run",
         {true, 1.0, 10628.0, 10628.0, false},
         std::nullopt,
         false},
        {"--target none: a proof does not end the run",
         {true, none, 10628.0, 10628.0, false},
         std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EndReason(c.facts), c.reason) << c.what;
        EXPECT_EQ(AwaitsProof(c.facts), c.awaits) << c.what;
    }
}

}  // namespace
}  // namespace coordinator

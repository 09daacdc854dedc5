#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "output/ResultsFolder.h"

namespace coordinator {
namespace {

TEST(ResultsFolder, EarlierResultsAreFoundByTheirFiles) {
    char made[] = "/tmp/tabu48-results-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made;
    EXPECT_EQ(EarlierResultIn(dir + "/not-there"), "");
    EXPECT_EQ(EarlierResultIn(dir), "") << "an empty folder is free";
    std::ofstream(dir + "/notes.txt") << "mine\n";
    EXPECT_EQ(EarlierResultIn(dir), "") << "other files are the user's own";
    std::ofstream(dir + "/best.tour") << "TYPE : TOUR\n";
    EXPECT_EQ(EarlierResultIn(dir), "best.tour");
    std::ofstream(dir + "/run.json") << "{}\n";
    EXPECT_EQ(EarlierResultIn(dir), "run.json");
    unlink((dir + "/run.json").c_str());
    unlink((dir + "/best.tour").c_str());
    std::ofstream(dir + "/runs.csv") << "workers,run\n";
    EXPECT_EQ(EarlierResultIn(dir), "runs.csv") << "a series' folder";
    for (const char* name : {"notes.txt", "runs.csv"}) unlink((dir + "/" + name).c_str());
    rmdir(made);
}

}  // namespace
}  // namespace coordinator

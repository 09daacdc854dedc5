#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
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

TEST(ResultsFolder, WhatARunCutShortLeftAloneIsAnEarlierResultToo) {
    char made[] = "/tmp/tabu48-results-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made;
    for (const char* name :
         {"workers.log", "flight.rec", "convergence.csv", "convergence.svg", "tour.svg"}) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << "";
        EXPECT_EQ(EarlierResultIn(dir), name) << "even empty, " << name << " is a run's";
        unlink(path.c_str());
    }
    rmdir(made);
}

TEST(ResultsFolder, AFolderThatCannotBeMadeSaysWhy) {
    char made[] = "/tmp/tabu48-results-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made;
    std::ofstream(dir + "/plain") << "a file\n";
    struct Case {
        std::string folder;
        bool made;
        const char* says;
    };
    const Case cases[] = {
        {dir + "/a/b/c", true, ""},
        {dir + "/a/b/c", true, ""},  // it is there already
        {dir + "/plain/results", false, ": Not a directory"},
        {dir + "/plain", false, ": Not a directory"},  // a file is in the way
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(MakeResultsFolder(c.folder, error), c.made) << c.folder;
        if (c.made) {
            EXPECT_TRUE(std::filesystem::is_directory(c.folder)) << c.folder;
            continue;
        }
        EXPECT_EQ(error, "cannot create the results folder " + c.folder + c.says);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace coordinator

/*
 * Tries out how a results folder is judged free or taken, how it is created and how a run claims
 * it, on real folders under /tmp. A folder counts as taken when it holds a file with one of a
 * run's names, and the claim file is one of those names, so a folder just claimed is at once seen
 * as holding an earlier result. The name found is then turned into the wording of the refusal,
 * which for a lone claim depends on the process the claim names. Tests that need other processes
 * fork them, and the children leave through _exit, so they never run the fixture's cleanup or the
 * remaining tests.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/ResultsFolder.h"

namespace coordinator {
namespace {

TEST(ResultsFolder, EarlierResultsAreFoundByTheirFiles) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char made[] = "/tmp/tabu48-results-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made;
    EXPECT_EQ(EarlierResultIn(dir + "/not-there"), "");
    EXPECT_EQ(EarlierResultIn(dir), "") << "an empty folder is free";
    std::ofstream(dir + "/notes.txt") << "mine\n";
    EXPECT_EQ(EarlierResultIn(dir), "") << "other files are the user's own";
    std::ofstream(dir + "/best.tour") << "TYPE : TOUR\n";
    EXPECT_EQ(EarlierResultIn(dir), "best.tour");
    // best.tour is still there, so this settles which of two results is named: run.json, though it
    // was written later.
    std::ofstream(dir + "/run.json") << "{}\n";
    EXPECT_EQ(EarlierResultIn(dir), "run.json");
    unlink((dir + "/run.json").c_str());
    unlink((dir + "/best.tour").c_str());
    std::ofstream(dir + "/runs.csv") << "workers,run\n";
    EXPECT_EQ(EarlierResultIn(dir), "runs.csv") << "a series' folder";
    // rmdir removes only an empty folder, so the files still left have to go first.
    for (const char* name : {"notes.txt", "runs.csv"}) unlink((dir + "/" + name).c_str());
    rmdir(made);
}

// Every file a run or a series writes, the user's own instance.tsp or proof.json too: a run
// into the folder would replace it.
TEST(ResultsFolder, WhatARunCutShortLeftAloneIsAnEarlierResultToo) {
    char made[] = "/tmp/tabu48-results-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made;
    for (const char* name :
         {"workers.log", "flight.rec", "convergence.csv", "convergence.svg", "tour.svg",
          "instance.tsp", "proof.json", "summary.json", "ttt.svg", "tabu48.claim"}) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << "";
        EXPECT_EQ(EarlierResultIn(dir), name) << "even empty, " << name << " is a run's";
        // Removed before the next round, so that each name is recognised alone and not hidden
        // behind another one.
        unlink(path.c_str());
    }
    rmdir(made);
}

TEST(ResultsFolder, AFolderThatCannotBeMadeSaysWhy) {
    char made[] = "/tmp/tabu48-results-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made;
    std::ofstream(dir + "/plain") << "a file\n";
    // says is the end of the error text, after the folder's path; it is compared only where made
    // is false.
    struct Case {
        std::string folder;
        bool made;
        const char* says;
    };
    // The order matters: the second row finds the folder the first one made, and must succeed all
    // the same.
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

// A file that cannot be opened reads as an empty string, so a missing claim shows up as a failed
// comparison.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The array starts as zeros and its last byte is kept from gethostname, so the name is terminated
// even if it was cut to fit.
std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

class Claimed : public ::testing::Test {
protected:
    Claimed() {
        char made[] = "/tmp/tabu48-results-XXXXXX";
        // EXPECT and not ASSERT: a fatal assertion returns from the function, which a constructor
        // does not allow.
        EXPECT_NE(mkdtemp(made), nullptr);
        dir = made;
    }
    ~Claimed() override { std::filesystem::remove_all(dir); }
    // Claim() is this path, while Claim::Made in the tests still means the type, because the
    // lookup of a name before :: passes over functions.
    std::string Claim() const { return dir + "/tabu48.claim"; }

    std::string dir;
};

TEST_F(Claimed, OnlyTheFirstClaimTakesTheFolderAndTheSecondTouchesNothing) {
    std::string error;
    ASSERT_EQ(ClaimResultsFolder(dir, error), Claim::Made) << error;
    const std::string line = ReadAll(Claim());
    // rfind from position 0 finding 0 means that the line starts with this text; the time after
    // "started " is left open.
    EXPECT_EQ(
        line.rfind("tabu48 pid " + std::to_string(getpid()) + " host " + HostName() + " started ",
                   0),
        0u)
        << line;
    EXPECT_EQ(EarlierResultIn(dir), "tabu48.claim") << "a claimed folder holds a run";

    EXPECT_EQ(ClaimResultsFolder(dir, error), Claim::Taken);
    EXPECT_EQ(error, dir + " was taken by another run first (tabu48.claim)");
    EXPECT_EQ(ReadAll(Claim()), line) << "the first run's claim is left as it was";

    // A path that cannot hold a claim is Failed and not Taken: nobody else has it, and the
    // system's reason is given.
    const std::string plain = dir + "/plain";
    std::ofstream(plain) << "a file, not a folder\n";
    EXPECT_EQ(ClaimResultsFolder(plain, error), Claim::Failed);
    EXPECT_EQ(error, plain + "/tabu48.claim: cannot write: Not a directory");
}

// Processes started at once into one folder: one of them takes it, whichever it is.
TEST_F(Claimed, OfManyAtOnceExactlyOneTakesTheFolder) {
    constexpr int kRuns = 8;
    // The pipe is a starting gate: nothing is ever written to it, and the children wait for its
    // end of file.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kRuns; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            // End of file comes only when every write end is closed, so a child that kept its own
            // copy would wait for itself for ever.
            close(start[1]);
            char go;
            [[maybe_unused]] const ssize_t n = read(start[0], &go, 1);  // all at the same moment
            std::string error;
            _exit(ClaimResultsFolder(dir, error) == Claim::Made ? 0 : 1);
        }
        children.push_back(child);
    }
    close(start[0]);
    close(start[1]);  // the children's read returns: they go
    int made = 0;
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // A child that crashed or was killed by a signal counts as one that did not take the
        // folder.
        made += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    EXPECT_EQ(made, 1);
}

// A claim alone is what a run killed as it started leaves, or a run that has not written yet:
// the refusal says which, and how to free the folder.
TEST_F(Claimed, AClaimAloneSaysWhetherItsRunStillGoes) {
    // A process named tabu48 that waits until told.
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    const pid_t going = fork();
    if (going == 0) {
        close(hold[1]);
        // Sets the name that /proc shows in comm, by which a live process is told from one that
        // merely has the same id.
        prctl(PR_SET_NAME, "tabu48");
        char end;
        [[maybe_unused]] const ssize_t n = read(hold[0], &end, 1);
        _exit(0);
    }
    close(hold[0]);
    // fork returns before the child has renamed itself; until then it would pass for a process
    // that is not tabu48, and the first case would get the wrong answer.
    ASSERT_TRUE([&] {
        for (;;) {  // until the child has its name
            std::ifstream comm("/proc/" + std::to_string(going) + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "tabu48") return true;
            usleep(1000);
        }
    }());
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    // Once waited for, the process is wholly gone; as a zombie it would still hold its id.
    waitpid(gone, nullptr, 0);

    const std::string remove = "remove " + Claim();
    // On this host the process id and its name decide whether the run still goes. An id from
    // another host, or a claim with no text, decides nothing, so those refusals leave it open and
    // ask for a check before removing.
    struct Case {
        std::string claim;
        std::string why;
    } cases[] = {
        {"tabu48 pid " + std::to_string(going) + " host " + HostName() + " started now\n",
         "is taken by a tabu48 run still going (process " + std::to_string(going) +
             "), which has written no results there yet; give a new folder"},
        {"tabu48 pid " + std::to_string(gone) + " host " + HostName() + " started then\n",
         "holds only the claim of a tabu48 run that ended before it wrote anything (process " +
             std::to_string(gone) + ", gone); " + remove + ", or give a new folder"},
        // Not a tabu48 any more: the process id is someone else's now.
        {"tabu48 pid " + std::to_string(getpid()) + " host " + HostName() + " started then\n",
         "holds only the claim of a tabu48 run that ended before it wrote anything (process " +
             std::to_string(getpid()) + ", gone); " + remove + ", or give a new folder"},
        {"tabu48 pid " + std::to_string(going) + " host elsewhere.invalid started now\n",
         "is taken by another tabu48 run (tabu48.claim), which has written no results there "
         "yet; give a new folder, or, once no run writes there, " +
             remove},
        {"",
         "is taken by another tabu48 run (tabu48.claim), which has written no results there "
         "yet; give a new folder, or, once no run writes there, " +
             remove},
    };
    for (const Case& c : cases) {
        std::ofstream(Claim()) << c.claim;
        EXPECT_EQ(EarlierResultWhy(dir, EarlierResultIn(dir)), c.why) << c.claim;
    }
    // Ends the waiting child's read, so that it exits and can be collected.
    close(hold[1]);
    waitpid(going, nullptr, 0);

    // The last claim still lies beside it, but once there are results the refusal speaks of them
    // and no longer of the claim.
    std::ofstream(dir + "/run.json") << "{}\n";
    EXPECT_EQ(EarlierResultWhy(dir, EarlierResultIn(dir)),
              "already holds a run's results (run.json); give a new folder, or move those results "
              "away first");
}

}  // namespace
}  // namespace coordinator

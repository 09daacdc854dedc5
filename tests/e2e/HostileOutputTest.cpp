// tabu48 where its results are hard to keep: a disk that fills up, a standard descriptor left
// closed, a coordinator killed outright. Nothing already found may be lost.

#include <sys/mount.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/e2e/Tabu48Fixture.h"

namespace e2e {
namespace {

// The summary's list of files: "  results in DIR (a, b, c)".
std::vector<std::string> ListedFiles(const std::string& out) {
    std::vector<std::string> names;
    const auto at = out.rfind("\n  results in ");
    if (at == std::string::npos) return names;
    const auto open = out.find(" (", at), close = out.find(")\n", at);
    if (open == std::string::npos || close == std::string::npos) return names;
    std::stringstream list(out.substr(open + 2, close - open - 2));
    for (std::string name; std::getline(list, name, ',');)
        names.push_back(name.substr(name.find_first_not_of(' ')));
    return names;
}

// The line after mark, up to its end; "" when there is none.
std::string LineAfter(const std::string& text, const std::string& mark) {
    const auto at = text.find(mark);
    if (at == std::string::npos) return "";
    const auto from = at + mark.size();
    return text.substr(from, text.find('\n', from) - from);
}

// A workers.log line: "<seconds with two decimals> s: ..." (e.g. "12.34 s: ").
bool Stamped(const std::string& line) {
    std::size_t k = 0;
    while (k < line.size() && std::isdigit(static_cast<unsigned char>(line[k]))) ++k;
    if (k == 0 || k + 3 > line.size() || line[k] != '.') return false;
    if (!std::isdigit(static_cast<unsigned char>(line[k + 1])) ||
        !std::isdigit(static_cast<unsigned char>(line[k + 2])))
        return false;
    return line.compare(k + 3, 4, " s: ") == 0;
}

// A tmpfs of 64 KB of our own, filled to leave a few KB: a results folder on a nearly full disk.
class NearlyFullDisk : public Tabu48 {
protected:
    void SetUp() override {
        Tabu48::SetUp();
        small_ = dir_ + "/small";
        fs::create_directory(small_);
        if (mount("tmpfs", small_.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                         << "); this test needs root";
        mounted_ = true;
        // Fill it to the last page, then give back a few pages: the instance's copy takes one,
        // the results start in the rest and run out of room while the run goes.
        const std::string pad = small_ + "/pad";
        const int fd = open(pad.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string page(4096, 'x');
        while (write(fd, page.data(), page.size()) > 0) {
        }
        const off_t full = lseek(fd, 0, SEEK_END);
        ASSERT_GT(full, 3 * 4096);
        ASSERT_EQ(ftruncate(fd, full - 3 * 4096), 0);
        close(fd);
    }
    void TearDown() override {
        // Whatever the test did, the disk goes; the fixture then removes our folder.
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
            child_ = 0;
        }
        if (mounted_) {
            EXPECT_EQ(umount2(small_.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
        Tabu48::TearDown();
    }

    std::string small_;
    bool mounted_ = false;
};

TEST_F(NearlyFullDisk, TheBestTourIsPrintedAndTheRunEndsIncomplete) {
    const Outcome o = Run({"--no-polish", "--time", "5", "--target", "none", "--out", "small/r4"});
    EXPECT_EQ(o.status, 4) << Describe(o);

    // The first failure is said as it happens, one line naming the file and the reason.
    std::stringstream err(o.err);
    std::string first;
    for (std::string line; std::getline(err, line);)
        if (Has(line, "cannot write")) {
            first = line;
            break;
        }
    EXPECT_EQ(first.rfind("tabu48: warning: ", 0), 0u) << Describe(o);
    EXPECT_TRUE(Has(first, "small/r4/")) << Describe(o);
    EXPECT_TRUE(Has(first, ": cannot write: No space left on device")) << Describe(o);

    // The tour, in full, with the cost the summary gives it.
    std::stringstream nodes(LineAfter(o.out, "best tour, not saved in best.tour: "));
    std::vector<int> tour;
    for (int node; nodes >> node;) tour.push_back(node - 1);
    ASSERT_EQ(tour.size(), 48u) << Describe(o);
    EXPECT_EQ(std::set<int>(tour.begin(), tour.end()).size(), 48u) << "a permutation";
    EXPECT_EQ(tour.front(), 0) << "from the depot";
    const std::string best = LineAfter(o.out, "search best:");
    ASSERT_FALSE(best.empty()) << Describe(o);
    EXPECT_EQ(problem::TourLength(problem::BuiltinInstance(), tour), std::stod(best))
        << Describe(o);

    // The summary names whole files only, and the ones cut short apart.
    std::vector<std::string> cutShort;
    std::stringstream notWhole(LineAfter(o.out, "not written in full: "));
    for (std::string name; std::getline(notWhole, name, ',');)
        cutShort.push_back(name.substr(name.find_first_not_of(' ')));
    EXPECT_FALSE(cutShort.empty()) << Describe(o);
    const std::vector<std::string> listed = ListedFiles(o.out);
    EXPECT_FALSE(listed.empty()) << Describe(o);
    for (const std::string& name : listed) {
        EXPECT_EQ(std::count(cutShort.begin(), cutShort.end(), name), 0) << name;
        EXPECT_GT(fs::file_size(small_ + "/r4/" + name), 0u) << name;
    }
}

// tabu48 started with one standard descriptor closed.
class ClosedDescriptor : public Tabu48 {};

TEST_F(ClosedDescriptor, NoResultsFileTakesTheClosedStandardOutput) {
    child_ =
        Spawn(TABU48_BINARY_DIR "/tabu48", {"--time", "3", "--target", "none", "--out", out_}, 1);
    const Outcome o = Wait(90);
    EXPECT_EQ(o.status, 0) << Describe(o);
    const nlohmann::json j = RunJson();
    ASSERT_FALSE(j.is_discarded()) << Describe(o);
    EXPECT_EQ(j["endReason"], "time limit");

    // Only the workers' lines, each stamped with its time: none of the console's.
    const std::string log = ReadText(out_ + "/workers.log");
    std::stringstream lines(log);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_TRUE(Stamped(line)) << line << "\n--- workers.log\n" << log;
    EXPECT_FALSE(Has(log, "tabu48")) << log;
    EXPECT_FALSE(Has(log, "results in")) << log;
}

// Standard output on a full disk: the summary is lost, so the run is incomplete (4), says so on
// standard error, and run.json agrees.
TEST_F(ClosedDescriptor, StandardOutputThatCannotTakeTheSummaryEndsIncomplete) {
    child_ = Spawn("/bin/sh", {"-c", "exec " TABU48_BINARY_DIR "/tabu48 --workers 1 --time 60 "
                                     "--out '" +
                                         out_ + "' >/dev/full"});
    const Outcome o = Wait(120);
    EXPECT_EQ(o.status, 4) << Describe(o);
    EXPECT_TRUE(Has(o.err,
                    "tabu48: standard output: cannot write: No space left on device; the "
                    "summary is lost (the results are in " +
                        out_ + ")\n"))
        << Describe(o);
    const nlohmann::json j = RunJson();
    ASSERT_FALSE(j.is_discarded()) << Describe(o);
    EXPECT_EQ(j["endReason"], "proven optimal");
    EXPECT_EQ(j["exitStatus"], 4);
    EXPECT_TRUE(fs::exists(out_ + "/best.tour"));
}

// A coordinator killed outright: what it leaves is the run up to a moment ago. Its workers and
// daemon are orphans that this test ends itself.
class KilledCoordinator : public Tabu48 {
protected:
    void TearDown() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
            child_ = 0;
        }
        for (int pid : OurPids()) kill(pid, SIGKILL);
        Until([&] { return OurPids().empty(); }, 30);
        // A daemon killed outright leaves its file, which no halt took away.
        std::error_code ignored;
        fs::remove(DaemonFile(), ignored);
        Tabu48::TearDown();
    }
};

TEST_F(KilledCoordinator, LeavesARunJsonARecordAndALogThatReplay) {
    Start({"--target", "none", "--time", "60", "--out", out_});
    nlohmann::json j;
    const bool going = Until(
        [&] {
            j = RunJson();
            return !j.is_discarded() && j["reports"]["total"].get<long>() > 0 &&
                   j["seconds"].get<double>() >= 3;
        },
        60);
    ASSERT_TRUE(going) << "no run.json with reports after 3 s of run\n"
                       << ReadText(dir_ + "/stderr");
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    child_ = 0;

    j = RunJson();
    ASSERT_FALSE(j.is_discarded()) << ReadText(out_ + "/run.json");
    EXPECT_TRUE(j["endReason"].is_null()) << j["endReason"];
    EXPECT_TRUE(j["exitStatus"].is_null()) << j["exitStatus"];
    EXPECT_FALSE(j["workers"].empty());
    EXPECT_GT(fs::file_size(out_ + "/flight.rec"), 0u);
    EXPECT_GT(fs::file_size(out_ + "/workers.log"), 0u);

    // The workers need not be there to replay what they did.
    for (int pid : OurPids()) kill(pid, SIGKILL);
    const Outcome replay = [&] {
        child_ = Spawn(TABU48_BINARY_DIR "/tabu48", {"replay", out_});
        return Wait(300);
    }();
    EXPECT_EQ(replay.status, 0) << Describe(replay);
    EXPECT_TRUE(Has(replay.err, "was cut short")) << Describe(replay);
    const std::string replayed = LineAfter(replay.out, "worker 1: replayed ");
    EXPECT_GT(std::atol(replayed.c_str()), 0) << Describe(replay);
    EXPECT_TRUE(Has(replayed, " reports, identical")) << Describe(replay);
    EXPECT_FALSE(Has(replay.out, "differs")) << Describe(replay);
    EXPECT_TRUE(Has(replay.out, "cut short: ")) << Describe(replay);
}

}  // namespace
}  // namespace e2e

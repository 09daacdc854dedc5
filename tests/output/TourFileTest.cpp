#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cfloat>
#include <cstdio>
#include <fstream>

#include "output/TourFile.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "tests/common/Fixtures.h"

using coordinator::WriteFileAtomically;
using coordinator::WriteTourFile;
using namespace coordinator_test;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(TourFile, ReadsBackAsTheSameTourFromTheDepot) {
    TempFolder folder;
    const std::string path = folder / "best.tour";
    const wxArrayInt order = RandomOrder(7);
    std::string error;
    ASSERT_TRUE(WriteTourFile(path, "att48", order, 33522, error)) << error;
    EXPECT_EQ(error, "");

    std::vector<int> expected{0};
    expected.insert(expected.end(), order.begin(), order.end());
    EXPECT_EQ(problem::ReadTour(path), expected);

    const std::vector<std::string> lines = Lines(ReadText(path));
    ASSERT_EQ(lines.size(), 5u + 48u + 2u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"NAME : att48", "COMMENT : Length = 33522", "TYPE : TOUR",
                                        "DIMENSION : 48", "TOUR_SECTION", "1"}));
    EXPECT_EQ(lines[6], std::to_string(order[0] + 1));
    EXPECT_EQ(lines[lines.size() - 2], "-1");
    EXPECT_EQ(lines.back(), "EOF");
}

TEST(TourFile, LengthIsWrittenWithoutDecimals) {
    const struct {
        double cost;
        const char* line;
    } cases[] = {{10628, "COMMENT : Length = 10628"},
                 {10627.6, "COMMENT : Length = 10628"},
                 {10628.4, "COMMENT : Length = 10628"},
                 {0, "COMMENT : Length = 0"},
                 {1e7, "COMMENT : Length = 10000000"}};
    TempFolder folder;
    auto written = [&folder](double cost) {
        std::string error;
        EXPECT_TRUE(WriteTourFile(folder / "t.tour", "x", Identity(), cost, error)) << error;
        return Lines(ReadText(folder / "t.tour"))[1];
    };
    for (const auto& c : cases) EXPECT_EQ(written(c.cost), c.line) << c.cost;
    // Exactly what "%.0f" gives, halves and the longest numbers included.
    for (const double cost : {0.5, 1.5, 2.5, 10628.5, 1e300, DBL_MAX}) {
        char printed[400];
        std::snprintf(printed, sizeof printed, "%.0f", cost);
        EXPECT_EQ(written(cost), std::string("COMMENT : Length = ") + printed) << cost;
    }
}

TEST(TourFile, ALineBreakInTheNameStaysOnTheNameLine) {
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(WriteTourFile(folder / "t.tour", "two\nlines\r", Identity(), 1, error)) << error;
    EXPECT_EQ(Lines(ReadText(folder / "t.tour"))[0], "NAME : two lines ");
    EXPECT_EQ(problem::ReadTour(folder / "t.tour").size(), 48u);
}

TEST(TourFile, RefusesWhatIsNotATour) {
    TempFolder folder;
    wxArrayInt twice = Identity();
    twice[0] = 2;
    const struct {
        const char* what;
        wxArrayInt order;
        double cost;
    } cases[] = {{"duplicate city", twice, 1},
                 {"empty order", wxArrayInt(), 1},
                 {"length not a number", Identity(), NAN},
                 {"infinite length", Identity(), INFINITY}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(WriteTourFile(folder / "t.tour", "x", c.order, c.cost, error)) << c.what;
        EXPECT_EQ(error.rfind(folder / "t.tour" + ": cannot write: ", 0), 0u) << error;
    }
    EXPECT_TRUE(folder.Names().empty());
}

TEST(AtomicWrite, ReplacesTheOldFileAndLeavesNothingElse) {
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(folder / "out", "a long first version\n", error)) << error;
    ASSERT_TRUE(WriteFileAtomically(folder / "out", "second\n", error)) << error;
    EXPECT_EQ(ReadText(folder / "out"), "second\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out"});
}

TEST(AtomicWrite, ReplacesByRenameNotInPlace) {
    // A reader holding the old file open keeps reading the old text: the new text went into
    // another file that took the name, not into the old one.
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(folder / "out", "old\n", error)) << error;
    std::ifstream reader(folder / "out");
    ASSERT_TRUE(WriteFileAtomically(folder / "out", "new\n", error)) << error;
    std::string line;
    std::getline(reader, line);
    EXPECT_EQ(line, "old");
    EXPECT_EQ(ReadText(folder / "out"), "new\n");
}

TEST(AtomicWrite, EmptyContentsMakeAnEmptyFile) {
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(folder / "out", "", error)) << error;
    EXPECT_EQ(ReadText(folder / "out"), "");
}

TEST(AtomicWrite, NewFileGetsTheUsualPermissions) {
    // Temporary files are often created private (0600); the output is for others to read.
    TempFolder folder;
    const mode_t old = umask(022);
    std::string error;
    const bool written = WriteFileAtomically(folder / "out", "x", error);
    umask(old);
    ASSERT_TRUE(written) << error;
    struct stat st {};
    ASSERT_EQ(stat((folder / "out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(AtomicWrite, FailureNamesThePathAndLeavesNoTemporaryFile) {
    TempFolder folder;
    std::ofstream(folder / "plain") << "a file, not a folder\n";
    std::filesystem::create_directory(folder.path() / "folder");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{folder / "missing/out.tour", "No such file or directory"},
                 {folder / "plain/out.tour", "Not a directory"},
                 // The temporary file is made, then the rename fails and it must go again.
                 {folder / "folder", "Is a directory"}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(c.path, "x\n", error)) << c.path;
        EXPECT_EQ(error, c.path + ": cannot write: " + c.reason);
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"folder", "plain"}));
        EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "folder"));
    }
}

// A full disk takes what fits and fails only the write after: the reason is that write's, never
// "Success". A limit on the size of files this process writes fails the same way, and on every
// machine (the error is EFBIG instead of ENOSPC).
TEST(AtomicWrite, AWriteCutShortSaysWhy) {
    TempFolder folder;
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);  // a failed write instead of the signal
    struct rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = WriteFileAtomically(folder / "proof.json", std::string(5000, 'x'), error);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, folder / "proof.json" + ": cannot write: File too large");
    EXPECT_TRUE(folder.Names().empty()) << "the part written is removed";
}

namespace {

// Installs a matrix of the given size for the life of the guard, then att48 again, which the
// other tests of this program take for granted.
class InstalledSize {
public:
    explicit InstalledSize(int cities) {
        problem::InstallDistances(
            cities, std::vector<double>(static_cast<std::size_t>(cities) * cities, 1.0));
    }
    ~InstalledSize() { problem::Install(problem::BuiltinInstance()); }
    InstalledSize(const InstalledSize&) = delete;
    InstalledSize& operator=(const InstalledSize&) = delete;
};

}  // namespace

// best.tour names the installed matrix's size and lists its every city; an order of another size
// is refused with the cities it should have visited.
TEST(TourFile, WritesATourOfTheInstalledSize) {
    for (const int cities : {5, 17, 1002}) {
        SCOPED_TRACE(std::to_string(cities) + " cities");
        const InstalledSize installed(cities);
        wxArrayInt backwards;
        for (int city = cities - 1; city >= 1; --city) backwards.Add(city);
        TempFolder folder;
        std::string error;
        ASSERT_TRUE(WriteTourFile(folder / "best.tour", "n", backwards, 7, error)) << error;
        const std::vector<std::string> lines = Lines(ReadText(folder / "best.tour"));
        ASSERT_EQ(lines.size(), 5u + static_cast<size_t>(cities) + 2u);
        EXPECT_EQ(lines[3], "DIMENSION : " + std::to_string(cities));
        EXPECT_EQ(lines[5], "1");
        EXPECT_EQ(lines[6], std::to_string(cities));
        EXPECT_EQ(lines[lines.size() - 3], "2");

        EXPECT_FALSE(WriteTourFile(folder / "t.tour", "n", Identity(), 7, error));
        EXPECT_EQ(error, folder / "t.tour" +
                             ": cannot write: the tour is not a visiting order of "
                             "cities 1.." +
                             std::to_string(cities - 1));
    }
}

/*
 * Checks that a distance matrix is matched to a named instance and its optimum by its contents.
 * Matrices come from instance files, from text parsed in memory or from the built-in instance, and
 * pass through one of two lookups: RecogniseInstance, or RecogniseShippedInstance, which also
 * knows the rows of instances/optima.csv that the first one must not report. Failures on an
 * unknown matrix print its checksum. The cases share no state, but they need the source tree at
 * TABU48_SOURCE_DIR, and the last one skips itself when its folder is absent.
 */
#include <gtest/gtest.h>

#include <filesystem>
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
        // An assertion, because known is dereferenced next; a miss ends the test here and leaves
        // the later files untried.
        ASSERT_TRUE(known) << c.file;
        EXPECT_EQ(known->name, c.name);
        EXPECT_EQ(known->optimum, c.optimum);
    }
    // The built-in instance involves no file, so this ties its matrix to the one read from
    // att48.tsp.
    const auto builtin = RecogniseInstance(problem::BuiltinInstance());
    ASSERT_TRUE(builtin);
    EXPECT_EQ(builtin->name, "att48");
}

TEST(KnownInstances, RecognisedByTheDistancesNotByTheName) {
    const std::string text = coordinator_test::ReadText(TABU48_SOURCE_DIR "/instances/gr48.tsp");
    // Without this guard a changed header would make the find below return npos, and replace would
    // throw instead of failing with a clear message.
    ASSERT_NE(text.find("NAME : gr48"), std::string::npos);

    std::string renamed = text;
    // 11 is the length of "NAME : gr48", and the replacement is just as long, so the rest of the
    // text stays as it was.
    renamed.replace(renamed.find("NAME : gr48"), 11, "NAME : mine");
    const auto known = RecogniseInstance(problem::ParseInstance(renamed, "renamed.tsp"));
    ASSERT_TRUE(known) << "a renamed copy is still gr48";
    EXPECT_EQ(known->name, "gr48");

    // Same name, one distance changed: another instance, whose optimum we do not know.
    problem::Instance changed = problem::ParseInstance(text, "gr48.tsp");
    // Row 1, column 2 of the 48 by 48 matrix, index 50. The cell for 2 to 1 keeps its value, so
    // one direction alone is enough to make it another instance.
    changed.distances[1 * 48 + 2] += 1;
    EXPECT_FALSE(RecogniseInstance(changed));
    problem::Instance att = problem::BuiltinInstance();
    // Swapping the distances from city 0 to cities 5 and 6 keeps the same set of values and the
    // same sum, so the lookup has to depend on where each value lies.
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
        // Only the first two columns are used; this read stops at a comma or at the end of the
        // line.
        std::getline(fields, optimum, ',');
        const problem::Instance instance =
            problem::ReadInstance(coordinator_test::InstancePath(name));
        const auto known = RecogniseShippedInstance(instance);
        // Records the failure and goes on, so one run lists the checksum of every row that is not
        // recognised.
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
    // An empty table would skip the loop and pass with nothing checked.
    EXPECT_GT(rows, 0);
    const auto att = RecogniseShippedInstance(problem::BuiltinInstance());
    ASSERT_TRUE(att);
    EXPECT_EQ(att->optimum, 10628);
}

}  // namespace

namespace {

// TSPLIB's gr17, as TSPLIB gives it.
constexpr const char* kGr17 =
    "NAME: gr17\n"
    "TYPE: TSP\n"
    "COMMENT: 17-city problem (Groetschel)\n"
    "DIMENSION: 17\n"
    "EDGE_WEIGHT_TYPE: EXPLICIT\n"
    "EDGE_WEIGHT_FORMAT: LOWER_DIAG_ROW\n"
    "EDGE_WEIGHT_SECTION\n"
    " 0 633 0 257 390 0 91 661 228 0 412 227\n"
    " 169 383 0 150 488 112 120 267 0 80 572 196\n"
    " 77 351 63 0 134 530 154 105 309 34 29 0\n"
    " 259 555 372 175 338 264 232 249 0 505 289 262\n"
    " 476 196 360 444 402 495 0 353 282 110 324 61\n"
    " 208 292 250 352 154 0 324 638 437 240 421 329\n"
    " 297 314 95 578 435 0 70 567 191 27 346 83\n"
    " 47 68 189 439 287 254 0 211 466 74 182 243\n"
    " 105 150 108 326 336 184 391 145 0 268 420 53\n"
    " 239 199 123 207 165 383 240 140 448 202 57 0\n"
    " 246 745 472 237 528 364 332 349 202 685 542 157\n"
    " 289 426 483 0 121 518 142 84 297 35 29 36\n"
    " 236 390 238 301 55 96 153 336 0\n"
    "EOF\n";

// TSPLIB's instances of other sizes are known by their matrix too.
TEST(KnownInstances, AnInstanceOfAnotherSizeIsRecognised) {
    // The text holds the lower triangle with its diagonal, 17 * 18 / 2 = 153 numbers wrapped at 12
    // a line. Line ends do not match matrix rows, so the parser has to count numbers, not lines.
    const auto known = RecogniseInstance(problem::ParseInstance(kGr17, "gr17.tsp"));
    ASSERT_TRUE(known);
    EXPECT_EQ(known->name, "gr17");
    EXPECT_EQ(known->optimum, 2085);
}

// linhp318's published value is the optimum of a path with fixed edges: below every tour of its
// cities, it must never become a run's target.
TEST(KnownInstances, NoPathOptimumIsTakenForATourOptimum) {
    const std::string table =
        coordinator_test::ReadText(TABU48_SOURCE_DIR "/coordinator/KnownOptima.inc");
    // The two searches below expect to find nothing and would also pass on an empty text, so a
    // name that must be present is looked for first.
    EXPECT_NE(table.find("\"pr1002\""), std::string::npos) << "the table is there";
    EXPECT_EQ(table.find("linhp318"), std::string::npos);
    // Searching for the value as well catches the entry if it stands under another name.
    EXPECT_EQ(table.find(", 41345}"), std::string::npos);
}

}  // namespace

namespace {

// Every file of TSPLIB's set (../shared/tsplib beside the project, when it is there) is known by
// the program's own reading of it, with the optimum optima.txt gives, but linhp318, which the
// reader refuses.
TEST(KnownInstances, EveryFileOfTheTsplibSetIsRecognised) {
    const std::string folder = TABU48_SOURCE_DIR "/../shared/tsplib";
    if (!std::filesystem::exists(folder + "/optima.txt"))
        GTEST_SKIP() << folder << " is not there: TSPLIB's files are not part of the project";
    std::istringstream table(coordinator_test::ReadText(folder + "/optima.txt"));
    int rows = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        int cities = 0;
        double optimum = 0;
        fields >> name >> cities >> optimum;
        SCOPED_TRACE(name);
        // Symmetric and asymmetric instances differ in their file ending, which the table does not
        // give, so .tsp is tried first and .atsp is taken otherwise.
        const std::string path = std::filesystem::exists(folder + "/" + name + ".tsp")
                                     ? folder + "/" + name + ".tsp"
                                     : folder + "/" + name + ".atsp";
        if (name == "linhp318") {
            EXPECT_THROW(problem::ReadInstance(path), problem::TsplibError);
            // Skips the count too, so linhp318 is not among the 79 rows expected at the end.
            continue;
        }
        const problem::Instance instance = problem::ReadInstance(path);
        EXPECT_EQ(instance.cities, cities);
        const auto known = RecogniseInstance(instance);
        ASSERT_TRUE(known) << "checksum 0x" << std::hex << MatrixChecksum(instance.distances);
        EXPECT_EQ(known->name, name);
        EXPECT_EQ(known->optimum, optimum);
        ++rows;
    }
    // The exact count catches a table cut short, which the loop alone would accept.
    EXPECT_EQ(rows, 79);
}

}  // namespace

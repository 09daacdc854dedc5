// The reader at sizes other than 48: the smallest instance, a remark after TYPE, tour files of any
// size, and every TSPLIB file the project's neighbour folder holds.

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"

namespace {

using problem::Instance;
using problem::ParseInstance;
using problem::ParseTour;
using problem::TsplibError;

// Five cities on a line at 0, 1, 3, 6, 10: the distances are the differences.
const char* const kFiveOnALine =
    "NAME : five\nTYPE : TSP (a remark)\nDIMENSION : 5\nEDGE_WEIGHT_TYPE : EUC_2D\n"
    "NODE_COORD_SECTION\n1 0 0\n2 1 0\n3 3 0\n4 6 0\n5 10 0\nEOF\n";

// The distances lie row by row, from * 5 + to, with nodes counted from 0. So [0 * 5 + 4] is node 1
// to node 5, 10 - 0 = 10, and [3 * 5 + 1] is node 4 to node 2, 6 - 1 = 5. The type is "TSP" alone,
// because the remark in brackets is dropped.
TEST(AnySize, ReadsTheSmallestInstance) {
    const Instance five = ParseInstance(kFiveOnALine, "five.tsp");
    EXPECT_EQ(five.cities, 5);
    EXPECT_EQ(five.type, "TSP");
    ASSERT_EQ(five.distances.size(), 25u);
    EXPECT_EQ(five.distances[0 * 5 + 4], 10);
    EXPECT_EQ(five.distances[3 * 5 + 1], 5);
    // The length includes the leg from the last city back to the first: 1 + 2 + 3 + 4 + 10 = 20
    // here, and 3 + 7 + 4 + 5 + 1 = 20 for the next order.
    EXPECT_EQ(problem::TourLength(five, {0, 1, 2, 3, 4}), 20);
    EXPECT_EQ(problem::TourLength(five, {0, 2, 4, 3, 1}), 20);
    EXPECT_EQ(problem::TourLength(five, {0, 4, 1, 3, 2}), 10 + 9 + 5 + 3 + 3);
    // An order that leaves out a city is refused rather than measured as a shorter tour.
    EXPECT_THROW(problem::TourLength(five, {0, 1, 2, 3}), std::invalid_argument);
}

// The installed matrix is global, so the built-in instance goes back in before the refusals are
// tried. That also shows that the size can change from 5 to 48 within one process.
TEST(AnySize, InstallsAndUninstallsAnySize) {
    problem::Install(ParseInstance(kFiveOnALine, "five.tsp"));
    EXPECT_EQ(Cities(), 5);
    // The row stride follows the installed size, 5 and not 48: node 3 at 3 to node 5 at 10 is 7.
    EXPECT_EQ(Odleglosc[2 * 5 + 4], 7);
    problem::Install(problem::BuiltinInstance());
    EXPECT_EQ(Cities(), 48);
    // Each call breaks one rule only. 4 cities come with a full 4 * 4 matrix but are too few; 6
    // cities are enough, but 35 values are one short of 36. The size still being 48 afterwards
    // shows that a refused call leaves it alone.
    EXPECT_THROW(problem::InstallDistances(4, std::vector<double>(16)), std::invalid_argument);
    EXPECT_THROW(problem::InstallDistances(6, std::vector<double>(35)), std::invalid_argument);
    EXPECT_EQ(Cities(), 48);
}

// Files number nodes from 1 and the parsed tour counts from 0, so "1 3 5 4 2" becomes {0, 2, 4, 3,
// 1}.
TEST(AnySize, ReadsToursOfAnySize) {
    const std::string body = "NAME : t\nTYPE : TOUR\n";
    const struct {
        std::string text;
        std::vector<int> tour;
    } cases[] = {
        {body + "DIMENSION : 5\nTOUR_SECTION\n1 3 5 4 2\n-1\nEOF\n", {0, 2, 4, 3, 1}},
        // Without DIMENSION the tour tells its size: every node 1..count.
        {body + "TOUR_SECTION\n1 6 2 5 3 4\n-1\n", {0, 5, 1, 4, 2, 3}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseTour(c.text, "t.tour"), c.tour) << c.text;

    const struct {
        std::string text, message;
    } bad[] = {
        {body + "TOUR_SECTION\n1 2 4 5 6\n-1\n",
         "t.tour:5: the tour lists 5 nodes, but its highest node is 6; node 3 is missing"},
        {body + "TOUR_SECTION\n1 2 3 4\n-1\n",
         "t.tour:5: the tour lists 4 nodes, but this program's tours have 5 to 3000 cities"},
        {body + "TOUR_SECTION\n1 2 3 4 5\n-1\nDIMENSION : 5\n",
         "t.tour:6: DIMENSION comes after TOUR_SECTION; it must be given first"},
        {body + "TOUR_SECTION\n1 3001\n",
         "t.tour:4: node '3001' is out of range; nodes are numbered 1 to 3000, the most cities "
         "this program takes"},
    };
    for (const auto& b : bad) {
        try {
            ParseTour(b.text, "t.tour");
            // Reached only when nothing was thrown; an exception of another type passes the
            // handler and fails the test too.
            ADD_FAILURE() << "accepted: " << b.text;
        } catch (const TsplibError& error) {
            EXPECT_EQ(std::string(error.what()), b.message);
        }
    }
}

// The folder of published instances beside the project, when it is there.
std::string SharedFolder() { return TABU48_SOURCE_DIR "/../shared/tsplib"; }

std::map<std::string, int> PublishedSizes(const std::string& folder) {
    std::map<std::string, int> sizes;
    // When the list cannot be opened, getline fails at once and the map stays empty, which the
    // caller takes as the sign to skip.
    std::ifstream in(folder + "/optima.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        int cities = 0;
        // Only the first two fields count. A line without a number after the name adds nothing,
        // and a repeated name keeps its last size.
        if (fields >> name >> cities) sizes[name] = cities;
    }
    return sizes;
}

// Every published instance is read, at its own size, except the one that fixes edges, which is
// refused at the line of its FIXED_EDGES_SECTION.
TEST(AnySize, ReadsEveryPublishedInstance) {
    const std::string folder = SharedFolder();
    const std::map<std::string, int> sizes = PublishedSizes(folder);
    if (sizes.empty()) GTEST_SKIP() << "no published instances at " << folder;
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    int read = 0;
    for (dirent* entry; (entry = readdir(dir)) != nullptr;) {
        const std::string file = entry->d_name;
        // The last dot decides, so "a.tsp.gz" has the ending ".gz" and is passed over, as are the
        // entries "." and "..".
        const std::size_t dot = file.rfind('.');
        if (dot == std::string::npos || (file.substr(dot) != ".tsp" && file.substr(dot) != ".atsp"))
            continue;
        const std::string name = file.substr(0, dot);
        SCOPED_TRACE(file);
        if (name == "linhp318") {
            try {
                problem::ReadInstance(folder + "/" + file);
                ADD_FAILURE() << "a file with fixed edges was accepted";
            } catch (const TsplibError& error) {
                EXPECT_NE(std::string(error.what()).find("FIXED_EDGES_SECTION is not supported"),
                          std::string::npos)
                    << error.what();
                EXPECT_GT(error.line(), 0);
            }
            continue;
        }
        const Instance instance = problem::ReadInstance(folder + "/" + file);
        // An assertion that ends the test, since sizes.at below would throw for a name the list
        // does not hold.
        ASSERT_EQ(sizes.count(name), 1u);
        EXPECT_EQ(instance.cities, sizes.at(name));
        EXPECT_EQ(instance.distances.size(),
                  static_cast<std::size_t>(instance.cities) * instance.cities);
        // Compares two truth values, so it fails both for an .atsp file read as symmetric and for
        // a .tsp file read as asymmetric.
        EXPECT_EQ(instance.type == "ATSP", file.substr(dot) == ".atsp");
        ++read;
    }
    closedir(dir);
    // Without a lower bound the test would pass on a folder that holds the list but few or no
    // instance files. The refused file is not counted.
    EXPECT_GE(read, 79);
}

}  // namespace

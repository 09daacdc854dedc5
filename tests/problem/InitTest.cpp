/*
 * Checks how the global distance matrix is filled and what happens when it cannot be. Init() takes
 * the file named by an environment variable, or the built-in instance when there is none, while
 * Install() copies in an instance the caller already has. The matrix, the loaded instance and the
 * environment are shared by the whole process, so tests overwrite or alter values first where
 * leftovers could hide a failure. Cases that end the process run in a child, which leaves the
 * parent's state alone.
 */
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "tests/problem/Fixtures.h"

namespace {

using namespace problem_test;

// Copies as many values as the installed size calls for at that moment, so a comparison with a
// 48-city matrix also checks the size.
std::vector<double> Matrix() {
    return std::vector<double>(Odleglosc, Odleglosc + Cities() * Cities());
}

// Sets TABU48_INSTANCE for one test and puts back what was there.
class InstanceVariable {
public:
    InstanceVariable() {
        // The value is copied because a later setenv may invalidate the pointer from getenv. An
        // empty optional means unset, which is kept apart from set but empty.
        if (const char* value = std::getenv(kName)) saved_ = value;
    }
    ~InstanceVariable() {
        if (saved_) {
            // The 1 lets setenv overwrite; with 0 the test's own value would stay.
            setenv(kName, saved_->c_str(), 1);
        } else {
            unsetenv(kName);
        }
    }
    void Set(const std::string& value) { setenv(kName, value.c_str(), 1); }
    void Unset() { unsetenv(kName); }

private:
    static constexpr const char* kName = "TABU48_INSTANCE";
    std::optional<std::string> saved_;
};

TEST(Init, UsesTheBuiltinInstanceWithoutTheVariable) {
    InstanceVariable variable;
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "set but empty" : "unset");
        // Without this the second round would pass on the distances left by the first, even if
        // Init() did nothing.
        std::fill(Odleglosc, Odleglosc + 48 * 48, -1.0);
        if (empty) {
            variable.Set("");
        } else {
            variable.Unset();
        }
        Init();
        EXPECT_EQ(Matrix(), problem::BuiltinInstance().distances);
        EXPECT_EQ(problem::LoadedInstance().source, "built-in att48");
    }
}

TEST(Init, ReadsTheFileTheVariableNames) {
    InstanceVariable variable;
    const std::string path = TABU48_SOURCE_DIR "/instances/gr48.tsp";
    variable.Set(path);
    Init();
    EXPECT_EQ(Matrix(), problem::ReadInstance(path).distances);
    // The same cost in both directions shows that both halves of the matrix are filled.
    EXPECT_EQ(Odleglosc[1 * 48 + 0], 593);
    EXPECT_EQ(Odleglosc[0 * 48 + 1], 593);
    EXPECT_EQ(problem::LoadedInstance().name, "gr48");
    EXPECT_EQ(problem::LoadedInstance().source, path);
}

// Escapes a literal for the POSIX extended regular expressions of death tests.
std::string Literal(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // A path holds dots, which would otherwise match any character: "a.tsp" becomes "a\.tsp".
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

using InitDeathTest = testing::Test;

TEST(InitDeathTest, BadInputEndsTheProgramWithOneLine) {
    const TempFile bad("init-bad.tsp",
                       WithLines(CoordinateInstance("EUC_2D"), {{3, "DIMENSION : 4"}}));
    const TempFile tour("init-tour.tsp", IdentityTour());
    const std::string missing = testing::TempDir() + "tabu48_no_such_dir/none.tsp";
    const struct {
        std::string path, message;
    } cases[] = {
        {bad.path(), bad.path() + ":3: DIMENSION is 4, but this program needs 5 to 3000 cities"},
        {tour.path(), tour.path() + ":2: TYPE 'TOUR' is not supported"},
        {missing, missing + ":0: cannot open the file"},
    };
    InstanceVariable variable;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Set in the parent, since the child that runs Init() inherits the environment.
        variable.Set(c.path);
        // The whole of standard error: the message and its newline, nothing more.
        EXPECT_EXIT(Init(), testing::ExitedWithCode(2), "^" + Literal(c.message) + "[^\n]*\n$");
    }
}

TEST(InitDeathTest, LoadedInstanceNeedsInit) {
    // A fresh process, so that no earlier test has run Init().
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 3 is reached only through the expected exception; a normal return gives 0 and
    // fails the test.
    EXPECT_EXIT(
        {
            try {
                problem::LoadedInstance();
            } catch (const std::logic_error&) {
                std::exit(3);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(3), "");
}

TEST(Install, CopiesTheDistances) {
    problem::Instance instance = problem::BuiltinInstance();
    // One changed value tells this matrix from the built-in one, which an earlier test may have
    // left installed.
    instance.distances[5] = 12345;
    problem::Install(instance);
    EXPECT_EQ(Matrix(), instance.distances);
}

TEST(Install, RejectsAnIncompleteMatrix) {
    std::fill(Odleglosc, Odleglosc + 48 * 48, 7.0);
    problem::Instance instance;
    // One row short: 48 * 47 = 2256 values instead of 2304.
    instance.distances.assign(48 * 47, 1.0);
    EXPECT_THROW(problem::Install(instance), std::invalid_argument);
    EXPECT_EQ(Matrix(), std::vector<double>(48 * 48, 7.0)) << "left untouched";
}

}  // namespace

/*
 * Pins the text CostText gives for a cost, comparing strings so that even nan, which is unequal to
 * itself, can be checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "output/CostText.h"

namespace coordinator {
namespace {

struct Case {
    double cost;
    const char* text;
};

TEST(CostText, ShowsTheWholeValue) {
    // The switch to an exponent lies between 999999999999999, which has 15 digits, and 1e15, which
    // would need 16. Negative zero must lose its sign.
    const Case cases[] = {
        {10628, "10628"},
        {0, "0"},
        {-0.0, "0"},
        {1755.2, "1755.2"},
        {1926.766, "1926.766"},
        {1755.2000000000003, "1755.2"},  // a sum of fractions: noise past 15 digits is not shown
        {0.125, "0.125"},
        {-42.5, "-42.5"},
        {123456789012345, "123456789012345"},
        {999999999999999, "999999999999999"},
        {1e15, "1e+15"},
        {1.28e155, "1.28e+155"},
        {-3.5e200, "-3.5e+200"},
        {1.7976931348623157e308, "1.79769313486232e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {std::nan(""), "nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(CostText(c.cost), c.text) << c.text;
}

}  // namespace
}  // namespace coordinator

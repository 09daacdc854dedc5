#pragma once

#include <string>

namespace coordinator {

// A tour cost as the user reads it: whole numbers without decimals, fractions with the decimals
// they need, both up to 15 significant digits, so that nothing a double holds for sure is cut
// off; beyond 15 digits before the point, scientific notation with the same precision.
// "inf" and "nan" for what is not finite.
std::string CostText(double cost);

// value formatted with a printf format of one number.
std::string Fixed(const char* format, double value);

}  // namespace coordinator

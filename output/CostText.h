#pragma once

#include <string>

namespace coordinator {

// A tour cost as the user reads it: whole numbers without decimals, fractions with the decimals
// they need, both up to 15 significant digits, so that nothing a double holds for sure is cut
// off; beyond 15 digits before the point, scientific notation with the same precision.
// "inf" and "nan" for what is not finite.
std::string CostText(double cost);

// value formatted with a printf format of one number (the locale's decimal point: for the console).
std::string Fixed(const char* format, double value);

// For files (SVG, CSV, JSON-like text): locale-free, through to_chars. value with that many
// decimals; the shortest text that reads back to the same double; "5%" for a gap of 5.
std::string DecimalText(double value, int decimals);
std::string ExactText(double value);
std::string PercentText(double percent);

}  // namespace coordinator

#include "output/CostText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace coordinator {

namespace {

constexpr int kDigits = 15;  // what a double carries for sure

// Drops the zeros a fixed number of decimals leaves at the end, and the point if nothing is left
// after it.
void TrimZeros(std::string& number) {
    if (number.find('.') == std::string::npos) return;
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
}

}  // namespace

std::string CostText(double cost) {
    if (std::isnan(cost)) return "nan";
    if (std::isinf(cost)) return cost > 0 ? "inf" : "-inf";
    char text[64];
    const double size = std::fabs(cost);
    if (size >= 1e15) {
        std::snprintf(text, sizeof text, "%.*e", kDigits - 1, cost);
        std::string number(text);
        const std::size_t exponent = number.find('e');
        std::string mantissa = number.substr(0, exponent);
        TrimZeros(mantissa);
        return mantissa + number.substr(exponent);
    }
    // Digits before the point; the rest of the 15 go after it.
    const int whole = size < 1 ? 1 : static_cast<int>(std::floor(std::log10(size))) + 1;
    std::snprintf(text, sizeof text, "%.*f", kDigits - whole, cost);
    std::string number(text);
    TrimZeros(number);
    if (number == "-0") number = "0";
    return number;
}

std::string Fixed(const char* format, double value) {
    // Whole, however long: a figure as large as a double can be is 300+ characters.
    const int length = std::snprintf(nullptr, 0, format, value);
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.pop_back();
    return text;
}

std::string DecimalText(double value, int decimals) {
    char buffer[512];  // room for the largest double in full, 309 digits
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, r.ptr);
}

std::string ExactText(double value) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string PercentText(double percent) { return ExactText(percent) + "%"; }

}  // namespace coordinator

#pragma once

#include <string>

namespace coordinator::svg {

// Pieces of hand-written SVG shared by the pictures of a run and of a series. Numbers become text
// in CostText.h (DecimalText, ExactText), never by printf, whose decimal comma in some locales
// would break both SVG and CSV.
// Any bytes as the text of an element or an attribute: shown (ShownText.h), so that no byte XML
// 1.0 refuses is left, then with XML's five special characters escaped.
std::string XmlEscape(const std::string& text);
// "x,y" with one decimal, for polylines.
std::string Point(double x, double y);
// The opening tag and a white background.
std::string SvgStart(double width, double height);
// A text element; escaped must already be XML-escaped.
std::string Text(double x, double y, const std::string& escaped, const std::string& extra = "");

// A tick step of 1, 2 or 5 times a power of ten, giving about `ticks` intervals over span.
double NiceStep(double span, int ticks);
// Decimals that tell ticks `step` apart: none for whole steps, one for 0.5, two for 0.25...
int Decimals(double step);

struct Axis {
    double lo, hi, step;
};

// Widens [lo, hi] to whole steps; a range of a single value (one report, a flat line) is padded
// first so that no scale divides by zero.
Axis MakeAxis(double lo, double hi);

}  // namespace coordinator::svg

#pragma once

#include <wx/dynarray.h>

#include <cmath>
#include <string>
#include <vector>

#include "output/ConvergencePoint.h"
#include "problem/Tsplib.h"

namespace coordinator {

// The most cities whose ring picture labels each leg with its cost: past it, at 640 pixels across,
// the labels would run into each other.
constexpr int kRingLabelledCities = 60;

// The best tour drawn over the cities' coordinates (its start, city 1, marked; title with instance
// name and cost), every city and leg at any size, the dots no larger than keeps them apart. For an
// instance without coordinates, the cities round a ring in visiting order (up to
// kRingLabelledCities each leg with its cost; past it only the dearest quarter of the legs).
// Atomic write. false + error on failure, also for an order that is not the instance's cities
// 1..N-1. GEO instances hold latitude in x and longitude in y; they are drawn with longitude
// across and latitude up, so that a map looks like a map.
bool WriteTourSvg(const std::string& path, const problem::Instance& instance,
                  const wxArrayInt& order, double cost, std::string& error);

// Best cost over time: two step lines (search best, polished best), axes with labelled ticks, and a
// dashed line at target when target > 0 (pass 0 for none). Works for 0, 1 or many points. Atomic
// write. A cost that is not finite (no value yet) leaves its line out at that point.
// bound, when finite, is drawn as a dotted line: the lower bound no tour can beat; with two
// boundSteps or more, as the steps it rose by, from the first to the end. endSeconds, when finite,
// is the run's end: the time axis reaches it and each line holds its last value to it, so that a
// run does not look as if it stopped at its last improvement.
bool WriteConvergenceSvg(const std::string& path, const std::vector<ConvergencePoint>& points,
                         double target, std::string& error, double bound = NAN,
                         double endSeconds = NAN, const std::vector<BoundStep>& boundSteps = {});

// "seconds,search_best,polished_best" header, one row per point in the given order. Seconds with
// three decimals; costs as "%.0f" when whole, otherwise the shortest text that reads back to the
// same double, so that no cost is rounded away; a cost that is not finite is an empty field.
// Always '.' as the decimal point, whatever the locale. Atomic write.
bool WriteConvergenceCsv(const std::string& path, const std::vector<ConvergencePoint>& points,
                         std::string& error);

}  // namespace coordinator

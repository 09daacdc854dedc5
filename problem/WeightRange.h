#pragma once

// The weights a run handles exactly, as a function of the number of cities n.
//
// Whole numbers up to 2^53 are exact in a double. A symmetric tour is a sum of n weights, and the
// bounds that prove it optimal are sums of about as many terms of the same size (2n at most);
// with n |w| <= 2^50 every one of these sums stays within 2^53 with a factor 8 to spare, so whole
// weights give exact tour costs, and the rounding of a bound stays below one unit or is allowed
// for by rounding the bound down. An asymmetric matrix is proven as a symmetric one of 2n cities
// joined in pairs by bonds of 4 n |w| + 1; a 1-tree of its 2n edges then weighs up to 8 n^2 |w|,
// so there n^2 |w| <= 2^49 keeps it within 2^52. Fractional weights are held to the same range.
// The limit also keeps every weight far below what the linear programs accept (1e25).

namespace problem {

// A matrix with a weight that is not whole is proven to a share of what its tours cost, and some
// of the tolerances of the proof and of its linear programs are absolute: measured against
// weights of 1 and more, they stay far below that share, but on a matrix whose weights are all
// tiny (a millionth, say) they are not, and a proof could close on a tour that is not the
// cheapest. Such a matrix must have a weight of at least this magnitude; scaled up, it is the
// same problem.
constexpr double kLeastLargestRealWeight = 1.0;

inline double LargestWeight(int cities, bool symmetric) {
    const double n = cities;
    return symmetric ? 0x1p50 / n : 0x1p49 / (n * n);
}

}  // namespace problem

#pragma once

#include <vector>

namespace coordinator {

// An edge of the support graph of a fractional point: x is its value, 0 < x <= 1.
struct SupportEdge {
    int i, j;
    double x;
};

// A valid inequality for every tour, written over cuts of city sets: sum over the sets S of
// x(delta(S)) >= rhs, delta(S) being the edges with one end in S. A subtour cut is one set with rhs
// 2; a comb (a handle and an odd number k >= 3 of teeth) has the handle first and rhs 3k + 1. This
// one form keeps every cut checkable from its sets alone, and an edge's coefficient is the number
// of the sets it crosses.
struct TourCut {
    std::vector<std::vector<int>> sets;  // cities, each set sorted
    double rhs = 2;

    // The coefficient of edge (i, j).
    int Coefficient(int i, int j, const std::vector<std::vector<char>>& inSet) const;
    // inSet[s][v]: city v is in sets[s], for cities 0..n-1.
    std::vector<std::vector<char>> Membership(int n) const;
    // The left-hand side at a point given by its support.
    double Lhs(const std::vector<SupportEdge>& support, int n) const;
    double Violation(const std::vector<SupportEdge>& support, int n) const {
        return rhs - Lhs(support, n);
    }
};

TourCut SubtourCut(std::vector<int> set);
// A comb, or with teeth of two cities each crossing the handle, a blossom: the teeth of a blossom
// may share cities, since its form over the degree equations is valid for any odd set of edges.
TourCut CombCut(std::vector<int> handle, std::vector<std::vector<int>> teeth);

}  // namespace coordinator

/*
 * Builds cuts as sorted city sets with a right-hand side and evaluates them at a fractional point:
 * Lhs tabulates set membership once, then weighs each support edge by the number of sets it
 * crosses.
 */
#include "cuts/TourCut.h"

#include <algorithm>

namespace coordinator {

std::vector<std::vector<char>> TourCut::Membership(int n) const {
    std::vector<std::vector<char>> in(sets.size(), std::vector<char>(static_cast<std::size_t>(n)));
    for (std::size_t s = 0; s < sets.size(); ++s)
        for (const int v : sets[s]) in[s][static_cast<std::size_t>(v)] = 1;
    return in;
}

int TourCut::Coefficient(int i, int j, const std::vector<std::vector<char>>& inSet) const {
    int coefficient = 0;
    // Both ends inside a set, or both outside, add 0; an edge crossing the handle and one tooth
    // counts 2.
    for (const auto& in : inSet)
        coefficient += in[static_cast<std::size_t>(i)] != in[static_cast<std::size_t>(j)];
    return coefficient;
}

double TourCut::Lhs(const std::vector<SupportEdge>& support, int n) const {
    const auto in = Membership(n);
    double lhs = 0;
    for (const SupportEdge& e : support) lhs += Coefficient(e.i, e.j, in) * e.x;
    return lhs;
}

TourCut SubtourCut(std::vector<int> set) {
    std::sort(set.begin(), set.end());
    return TourCut{{std::move(set)}, 2};
}

TourCut CombCut(std::vector<int> handle, std::vector<std::vector<int>> teeth) {
    TourCut cut;
    // Three teeth give 10, five give 16; the number of teeth is not checked here.
    cut.rhs = 3.0 * static_cast<double>(teeth.size()) + 1;
    std::sort(handle.begin(), handle.end());
    cut.sets.push_back(std::move(handle));
    for (auto& tooth : teeth) {
        std::sort(tooth.begin(), tooth.end());
        cut.sets.push_back(std::move(tooth));
    }
    return cut;
}

}  // namespace coordinator

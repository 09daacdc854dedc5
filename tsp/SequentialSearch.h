#pragma once

#include <utility>
#include <vector>

#include "tsp/CostMatrix.h"
#include "tsp/LocalSearch.h"

namespace coordinator {

// Lin and Kernighan's step to depth three over candidate lists: from city t1 an edge (t1, t2) is
// cut, a candidate edge (t2, t3) added, an edge (t3, t4) cut, and either (t4, t1) closes (2-opt)
// or a candidate edge (t4, t5) is added, (t5, t6) cut and (t6, t1) closes: the sequential 3-opt
// moves, both those made of two reversals and those that move a stretch elsewhere, either way
// round. Every partial sum must gain. Or-opt follows for what is left. Assumes a symmetric
// matrix; the moves are found by weights alone and made on the array only once they gain.
class SequentialSearch : public LocalSearch {
public:
    // How many candidates are tried for t3 and for t5: a descent looks at every city at least
    // once, and most of its time goes to the tries that gain nothing.
    struct Breadth {
        int first, second;
    };
    static constexpr Breadth kBreadth{5, 3};

    SequentialSearch(const CostMatrix& m, std::vector<std::vector<int>> candidates,
                     Breadth breadth = kBreadth)
        : LocalSearch(m, std::move(candidates)), breadth_(breadth) {}

protected:
    bool Improve(int a) override;

private:
    // From t1, cutting the edge to its successor when `forward`, else to its predecessor.
    bool ThreeOpt(int t1, bool forward);
    // The 3-opt moves where (t3, t4) cut after (t2, t3) added leaves a cycle t2 .. t3: it is
    // opened at (t5, t6), t6 after t5 or before it, and joined to the path t4 .. t1.
    void MoveStretch(bool forward, bool after, int t1, int t2, int t3, int t4, int t5, int t6);

    Breadth breadth_;
};

}  // namespace coordinator

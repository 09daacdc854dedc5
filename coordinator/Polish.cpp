#include "coordinator/Polish.h"

#include <algorithm>
#include <cmath>

#include "problem/Odleglosc.h"
#include "search/Perm.h"

namespace coordinator {

namespace {

constexpr int kN = kCities;  // positions on the closed cycle, the depot among them

// Safety net only: every accepted move strictly lowers the cost, so the search ends long before.
constexpr int kMaxPasses = 1000;

inline double D(int i, int j) { return Odleglosc[i * kCities + j]; }

// The tour as a closed cycle of all 48 cities. The depot may wander away from position 0 while
// moves are applied; the order is rotated back to it at the end. Treating the depot as an
// ordinary city lets the moves use the two depot edges like any other.
class Cycle {
public:
    explicit Cycle(const wxArrayInt& order) {
        t_[0] = 0;
        for (int i = 0; i < Perm::kLength; ++i) t_[i + 1] = order[i];
        Refresh();
    }

    // One sweep over all segment reversals, applying each improving one at once.
    bool TwoOptPass() {
        bool improved = false;
        for (int i = 0; i < kN; ++i) {
            for (int j = i + 1; j < kN; ++j) {
                if (i == 0 && j == kN - 1) continue;  // the whole cycle: no move
                const int p = t_[(i + kN - 1) % kN], a = t_[i];
                const int b = t_[j], n = t_[(j + 1) % kN];
                // The reversed segment is walked the other way: on an asymmetric matrix its
                // inside changes cost too (exactly zero on a symmetric one, same terms, same
                // order).
                const double inside = (bwd_[j] - bwd_[i]) - (fwd_[j] - fwd_[i]);
                const double delta = D(p, b) + D(a, n) - D(p, a) - D(b, n) + inside;
                if (delta >= -Epsilon()) continue;
                const Saved saved = Save();
                std::reverse(t_ + i, t_ + j + 1);
                improved |= Keep(saved);
            }
        }
        return improved;
    }

    // One sweep over moving every run of 1 to 3 consecutive cities to every other edge, in both
    // orientations.
    bool OrOptPass() {
        bool improved = false;
        for (int len = 1; len <= 3; ++len) {
            for (int s = 0; s < kN; ++s) {
                if (TryMoveSegment(s, len)) improved = true;
            }
        }
        return improved;
    }

    wxArrayInt Order() const {
        const int depot = static_cast<int>(std::find(t_, t_ + kN, 0) - t_);
        wxArrayInt order;
        order.Alloc(Perm::kLength);
        for (int k = 1; k < kN; ++k) order.Add(t_[(depot + k) % kN]);
        return order;
    }

private:
    struct Saved {
        int t[kN];
        double cost;
    };

    // Moves with a gain below this are rounding noise; taking them could cycle forever.
    double Epsilon() const { return 1e-9 * std::max(1.0, std::fabs(cost_)); }

    bool TryMoveSegment(int s, int len) {
        const int e = (s + len - 1) % kN;  // last position of the run
        const int p = t_[(s + kN - 1) % kN], n = t_[(s + len) % kN];
        const int a = t_[s], b = t_[e];
        double insideFwd = 0, insideBwd = 0;
        for (int k = 0; k + 1 < len; ++k) {
            const int u = t_[(s + k) % kN], v = t_[(s + k + 1) % kN];
            insideFwd += D(u, v);
            insideBwd += D(v, u);
        }
        const double closeGap = D(p, n) - D(p, a) - D(b, n);
        // Insertion edges (g, g + 1) run over the cycle that remains, from n round to p.
        const int first = (s + len) % kN;
        for (int k = 0; k < kN - len - 1; ++k) {
            const int g = (first + k) % kN, h = (g + 1) % kN;
            const int u = t_[g], w = t_[h];
            const double open = closeGap - D(u, w);
            const double forward = open + D(u, a) + D(b, w);
            const double reversed = open + D(u, b) + D(a, w) + insideBwd - insideFwd;
            const bool reverse = len > 1 && reversed < forward;
            if ((reverse ? reversed : forward) >= -Epsilon()) continue;
            const Saved saved = Save();
            MoveSegment(s, len, g, reverse);
            return Keep(saved);
        }
        return false;
    }

    // Rebuilds the cycle starting after the run: up to g, the run, then on to the run's old place.
    void MoveSegment(int s, int len, int g, bool reverse) {
        int out[kN];
        int m = 0;
        for (int k = (s + len) % kN;; k = (k + 1) % kN) {
            out[m++] = t_[k];
            if (k == g) break;
        }
        for (int k = 0; k < len; ++k) out[m++] = t_[(s + (reverse ? len - 1 - k : k)) % kN];
        for (int k = (g + 1) % kN; k != s; k = (k + 1) % kN) out[m++] = t_[k];
        std::copy(out, out + kN, t_);
    }

    Saved Save() const {
        Saved saved;
        std::copy(t_, t_ + kN, saved.t);
        saved.cost = cost_;
        return saved;
    }

    // The delta said the move pays; the recomputed cost must agree, or the move is undone. This
    // keeps rounding in the deltas from ever letting the cost creep up.
    bool Keep(const Saved& before) {
        Refresh();
        if (cost_ < before.cost - Epsilon()) return true;
        std::copy(before.t, before.t + kN, t_);
        Refresh();
        return false;
    }

    void Refresh() {
        fwd_[0] = bwd_[0] = 0;
        for (int k = 1; k < kN; ++k) {
            fwd_[k] = fwd_[k - 1] + D(t_[k - 1], t_[k]);
            bwd_[k] = bwd_[k - 1] + D(t_[k], t_[k - 1]);
        }
        cost_ = fwd_[kN - 1] + D(t_[kN - 1], t_[0]);
    }

    int t_[kN];        // the cities in cycle order
    double fwd_[kN];   // fwd_[k]: cost of the path t_[0] .. t_[k]
    double bwd_[kN];   // bwd_[k]: the same path walked from t_[k] back to t_[0]
    double cost_ = 0;  // the closed cycle, summed from position 0
};

}  // namespace

wxArrayInt Polish(const wxArrayInt& order) {
    if (!IsTourOrder(order)) return order;
    Cycle cycle(order);
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const bool reversed = cycle.TwoOptPass();
        const bool moved = cycle.OrOptPass();
        if (!reversed && !moved) break;
    }
    // The cycle's own sum starts wherever the depot happens to stand and may differ from the
    // worker's running sum in the last bits; the worker's rule is the one that decides.
    wxArrayInt polished = cycle.Order();
    return TourCost(polished) < TourCost(order) ? polished : order;
}

}  // namespace coordinator

// The fast step against the direct one: from the same seed both searchers
// must pass through the same states, bit for bit, step after step.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/Encoding.h"
#include "problem/Tsplib.h"
#include "search/Random.h"
#include "tests/search/DirectStep.h"
#include "tests/search/Matrix.h"

namespace {

enum class Kind { Fast, Direct };

uint64_t Bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Matrices with different arithmetic: whole numbers (costs updated by
// difference) and fractions (running sums), spread out or full of near ties.
enum class Matrix { Att48, WholeRandom, Asymmetric, Fractions, NearTies, AllEqual, NaNs, Vast };

// At n cities (att48 is 48 whatever n says).
void Install(Matrix m, int n) {
    switch (m) {
        case Matrix::Att48:
            problem::Install(problem::BuiltinInstance());
            break;
        case Matrix::WholeRandom:
            FillTestMatrix(7, true, n);
            break;
        case Matrix::Asymmetric:
            // Whole numbers, each direction its own length.
            FillTestMatrix(8, true, n);
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j) Entry(i, j) += (i * 7 + j) % 5;
            break;
        case Matrix::Fractions:
            FillTestMatrix(11, false, n);
            break;
        case Matrix::NearTies:
            // Hundredths, which binary fractions cannot hold: many tours lie
            // within 0.1 of each other without being equal, and sums depend
            // on the order of the additions.
            FillTestMatrix(13, true, n);
            for (double& d : AllDistances()) d = d == 0 ? 0 : 1 + static_cast<int>(d) % 9 * 0.01;
            break;
        case Matrix::AllEqual:
            // Every tour costs the same: no step ever improves, every
            // neighbour ties, and tabu tests always compare sequences.
            FillTestMatrix(14, true, n);
            for (double& d : AllDistances()) d = 0.3;
            break;
        case Matrix::NaNs:
            // Some edges of NaN length: many costs do not compare.
            FillTestMatrix(17, false, n);
            for (int i = 1; i < n - 1; i += 3) Entry(i, i + 1) = NAN;
            break;
        case Matrix::Vast:
            // Edges of infinite and of vast length: costs no bucket holds.
            FillTestMatrix(18, true, n);
            Entry(5, 9) = INFINITY;
            Entry(9, 5) = 0x1p60;
            break;
    }
}

const char* Name(Matrix m) {
    switch (m) {
        case Matrix::Att48:
            return "att48";
        case Matrix::WholeRandom:
            return "whole random";
        case Matrix::Asymmetric:
            return "asymmetric";
        case Matrix::Fractions:
            return "fractions";
        case Matrix::NearTies:
            return "near ties";
        case Matrix::AllEqual:
            return "all equal";
        case Matrix::NaNs:
            return "NaNs";
        case Matrix::Vast:
            return "vast";
    }
    return "?";
}

// What a run passed through. Per step a fixed number of ints and of cost
// bits, so that the first difference names its step.
struct Trace {
    static constexpr int kCosts = 2 + 6;

    int length = Perm::length();           // cities in a tour
    int perStep = 2 * Perm::length() + 3;  // ints a step

    std::vector<int> ints;
    std::vector<uint64_t> costs;
    std::vector<std::string> log;  // "<step> <level> <text>"
    std::vector<uint64_t> end;     // the final elite list, tabu list and next rand()
    long backTracks = 0, emptyRestarts = 0, stagnationRestarts = 0;
};

void Add(std::vector<uint64_t>& v, const Perm& p) {
    for (int c : p.getCities()) v.push_back(static_cast<uint64_t>(c));
    v.push_back(Bits(p.getCel()));
}

void Add(std::vector<uint64_t>& v, const Tabu& t) {
    v.push_back(static_cast<uint64_t>(t.getLen()));
    v.push_back(static_cast<uint64_t>(t.getCount()));
    for (int i = 0; i < t.getCount(); ++i) Add(v, t[i]);
}

void Record(const Szukacz& s, Trace& t) {
    for (int c : s.getCurrent().getCities()) t.ints.push_back(c);
    for (int c : s.getBest().getCities()) t.ints.push_back(c);
    t.ints.push_back(s.getSinceBest());
    t.ints.push_back(s.getNaj().getCount());
    t.ints.push_back(s.getTabu().getCount());
    t.costs.push_back(Bits(s.getCurrent().getCel()));
    t.costs.push_back(Bits(s.getBest().getCel()));
    for (int i = 0; i < Trace::kCosts - 2; ++i)
        t.costs.push_back(i < s.getNaj().getCount() ? Bits(s.getNaj()[i].perm.getCel()) : 0);
}

// Events a run hardly meets by itself, made to happen every `period` steps in
// both runs alike: a stagnation restart, the elite list and best tour taken
// back from their own records just before the back-tracks below (tours whose
// parity is not known yet, and the draws of loading), a received best tour, a received
// empty elite list of another capacity, and (with a tabu list of 46 or more)
// steps at which every neighbour is tabu: back-tracks until the elite list
// runs dry, then restarts from a random tour.
void Perturb(Szukacz& s, int i, int tabuLen, int period) {
    const int phase = i % period, round = i / period;
    if (phase == period / 2) SzukaczProbe::sinceBest(s) = Szukacz::kStagnationLimit;
    if (phase == period / 5 - 1) {
        IntWriter records;
        s.getNaj().save(records);
        s.getBest().save(records);
        IntReader back(records.data(), records.size());
        SzukaczProbe::naj(s).load(back);
        SzukaczProbe::best(s).load(back);
    }
    if (phase == period * 8 / 10)
        SzukaczProbe::best(s) = s.getCurrent().otoczenie(round % Perm::neighbours());
    if (phase == period * 9 / 10) {
        SzukaczProbe::naj(s).clear();
        SzukaczProbe::naj(s).setLen((round + 4) % 6);
    }
    if (tabuLen >= Perm::neighbours() && phase >= period / 5 && phase < period / 5 + 7)
        for (int a = 0; a < Perm::neighbours(); ++a)
            SzukaczProbe::tabu(s).dodaj(s.getCurrent().otoczenie(a));
}

Trace Run(Matrix m, int n, unsigned seed, int tabuLen, int steps, int period, Kind kind) {
    Install(m, n);
    Random::Set(seed);
    Szukacz s(tabuLen, 1000);
    DirectStep direct(s);
    LogCapture capture;
    Trace t;
    t.ints.reserve(static_cast<size_t>(steps) * static_cast<size_t>(t.perStep));
    t.costs.reserve(static_cast<size_t>(steps) * Trace::kCosts);
    for (int i = 0; i < steps; ++i) {
        if (period > 0) Perturb(s, i, tabuLen, period);
        const size_t logged = capture.lines.size();
        if (kind == Kind::Fast)
            s.step();
        else
            direct.step();
        for (size_t j = logged; j < capture.lines.size(); ++j)
            t.log.push_back(std::to_string(i + 1) + " " + capture.lines[j]);
        Record(s, t);
    }
    const Naj& naj = s.getNaj();
    t.end.push_back(static_cast<uint64_t>(naj.getLen()));
    t.end.push_back(static_cast<uint64_t>(naj.getCount()));
    for (int i = 0; i < naj.getCount(); ++i) {
        Add(t.end, naj[i].perm);
        Add(t.end, naj[i].tabu);
    }
    Add(t.end, s.getTabu());
    t.end.push_back(static_cast<uint64_t>(Random::Get()));
    t.backTracks = direct.backTracks;
    t.emptyRestarts = direct.emptyRestarts;
    t.stagnationRestarts = direct.stagnationRestarts;
    return t;
}

// Empty when the runs agree, else where they first part.
std::string Difference(const Trace& fast, const Trace& direct) {
    std::ostringstream out;
    const int per = direct.perStep, length = direct.length;
    const size_t steps = direct.ints.size() / static_cast<size_t>(per);
    for (size_t i = 0; i < steps; ++i) {
        for (int k = 0; k < per; ++k) {
            const size_t at = i * static_cast<size_t>(per) + static_cast<size_t>(k);
            if (at >= fast.ints.size() || fast.ints[at] != direct.ints[at]) {
                out << "step " << i + 1 << ": "
                    << (k < length            ? "current tour"
                        : k < 2 * length      ? "best tour"
                        : k == 2 * length     ? "sinceBest"
                        : k == 2 * length + 1 ? "elite count"
                                              : "tabu count")
                    << " differs";
                return out.str();
            }
        }
        for (int k = 0; k < Trace::kCosts; ++k) {
            const size_t at = i * Trace::kCosts + k;
            if (fast.costs[at] != direct.costs[at]) {
                out << "step " << i + 1 << ": "
                    << (k == 0   ? "current cost"
                        : k == 1 ? "best cost"
                                 : "elite cost")
                    << " bits differ";
                return out.str();
            }
        }
    }
    for (size_t i = 0; i < std::max(fast.log.size(), direct.log.size()); ++i) {
        const std::string a = i < fast.log.size() ? fast.log[i] : "(none)";
        const std::string b = i < direct.log.size() ? direct.log[i] : "(none)";
        if (a != b)
            return "log line " + std::to_string(i) + ": fast \"" + a + "\", direct \"" + b + "\"";
    }
    if (fast.end != direct.end) return "final elite list, tabu list or generator differs";
    return "";
}

struct Totals {
    long backTracks = 0, emptyRestarts = 0, stagnationRestarts = 0, logLines = 0;
};

// Runs the fast and the direct step from the same seed for `steps` steps,
// perturbed every `period` steps (none when 0), and compares them; at n cities.
Totals Compare(Matrix m, unsigned seed, int tabuLen, int steps, int period, int n = 48) {
    const Trace fast = Run(m, n, seed, tabuLen, steps, period, Kind::Fast);
    const Trace direct = Run(m, n, seed, tabuLen, steps, period, Kind::Direct);
    EXPECT_EQ(Difference(fast, direct), "")
        << Name(m) << " at " << n << " cities, seed " << seed << ", tabu length " << tabuLen
        << (Perm::szybka48() ? "" : ", general path");
    Totals t;
    t.backTracks = direct.backTracks;
    t.emptyRestarts = direct.emptyRestarts;
    t.stagnationRestarts = direct.stagnationRestarts;
    t.logLines = static_cast<long>(direct.log.size());
    return t;
}

Totals& operator+=(Totals& a, const Totals& b) {
    a.backTracks += b.backTracks;
    a.emptyRestarts += b.emptyRestarts;
    a.stagnationRestarts += b.stagnationRestarts;
    a.logLines += b.logLines;
    return a;
}

}  // namespace

// The direct step is slow, under the sanitizers above all, so many short runs
// cover the tabu lengths and the events, and a few longer ones the search as
// it goes on by itself.

TEST(SzukaczDirect, WholeNumbers) {
    Totals totals;
    for (int len = 3; len <= 20; ++len) totals += Compare(Matrix::Att48, 100 + len, len, 100, 100);
    totals += Compare(Matrix::Att48, 1, 3, 3000, 1000);
    totals += Compare(Matrix::WholeRandom, 2, 12, 300, 100);
    EXPECT_GE(totals.stagnationRestarts, 15);
    EXPECT_GT(totals.logLines, 100);
}

TEST(SzukaczDirect, Fractions) {
    Totals totals;
    for (int len = 3; len <= 20; ++len)
        totals += Compare(Matrix::Fractions, 200 + len, len, 100, 100);
    totals += Compare(Matrix::Fractions, 3, 5, 2000, 1000);
    totals += Compare(Matrix::NearTies, 4, 9, 600, 100);
    totals += Compare(Matrix::NaNs, 5, 6, 300, 100);
    totals += Compare(Matrix::Vast, 6, 8, 300, 100);
    EXPECT_GE(totals.stagnationRestarts, 15);
    EXPECT_GT(totals.logLines, 100);
}

TEST(SzukaczDirect, AllNeighboursTabu) {
    Totals totals;
    for (int len : {46, 50, 60}) {
        totals += Compare(Matrix::Att48, 300 + len, len, 120, 100);
        totals += Compare(Matrix::Fractions, 400 + len, len, 120, 100);
    }
    totals += Compare(Matrix::NearTies, 5, 47, 120, 100);
    EXPECT_GE(totals.backTracks, 7);
    EXPECT_GE(totals.emptyRestarts, 7);
}

// No step on an all-equal matrix improves, so after 5000 steps the search
// restarts by itself; and every neighbour ties with every other.
TEST(SzukaczDirect, StagnationOnTies) {
    const Totals natural = Compare(Matrix::AllEqual, 6, 2, 5002, 0);
    EXPECT_EQ(natural.stagnationRestarts, 1);
    EXPECT_EQ(natural.logLines, 0);
    const Totals perturbed = Compare(Matrix::AllEqual, 7, 46, 120, 100);
    EXPECT_GE(perturbed.backTracks + perturbed.emptyRestarts, 7);
}

// The general path, which every size but 48 takes, for the duration of a test.
class GeneralPath {
public:
    GeneralPath() { Perm::ustawSzybka48(false); }
    ~GeneralPath() { Perm::ustawSzybka48(true); }
};

// Every size from the fewest cities up, past one word of neighbour bits (66
// cities) and past a tour's bytes (256), and 48 on the general path: each
// arithmetic against the direct step.
TEST(SzukaczDirect, EverySize) {
    struct Case {
        int n;
        Matrix m;
        unsigned seed;
        int tabuLen, steps, period;
    };
    const Case cases[] = {
        {5, Matrix::WholeRandom, 1, 3, 400, 100},   {5, Matrix::Fractions, 2, 20, 400, 100},
        {6, Matrix::Asymmetric, 3, 8, 400, 100},    {7, Matrix::NearTies, 4, 12, 400, 100},
        {13, Matrix::WholeRandom, 5, 20, 400, 100}, {17, Matrix::Asymmetric, 6, 5, 400, 100},
        {52, Matrix::WholeRandom, 7, 10, 300, 100}, {52, Matrix::Fractions, 8, 14, 300, 100},
        {66, Matrix::Asymmetric, 9, 19, 300, 100},  {67, Matrix::WholeRandom, 10, 3, 300, 100},
        {100, Matrix::NaNs, 11, 6, 200, 100},       {100, Matrix::Vast, 12, 9, 200, 100},
        {130, Matrix::AllEqual, 13, 4, 200, 100},   {300, Matrix::WholeRandom, 14, 20, 100, 50},
        {300, Matrix::Fractions, 15, 7, 60, 30},
    };
    Totals totals;
    for (const Case& c : cases) totals += Compare(c.m, c.seed, c.tabuLen, c.steps, c.period, c.n);
    {
        GeneralPath general;
        totals += Compare(Matrix::Att48, 16, 3, 1000, 300);
        totals += Compare(Matrix::Asymmetric, 17, 16, 300, 100);
        totals += Compare(Matrix::Fractions, 18, 20, 300, 100);
        totals += Compare(Matrix::Att48, 19, 50, 120, 100);
    }
    EXPECT_GE(totals.stagnationRestarts, 15);
    EXPECT_GE(totals.backTracks, 7);
    EXPECT_GE(totals.emptyRestarts, 7);
    EXPECT_GT(totals.logLines, 100);
}

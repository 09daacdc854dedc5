// The searcher's step in the situations that matter, and the neighbourhood
// evaluation it rests on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "problem/Tsplib.h"
#include "search/Random.h"
#include "search/Sasiedztwo.h"
#include "tests/search/DirectStep.h"
#include "tests/search/Matrix.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Logged(const std::string& text) { return std::to_string(wxLOG_Message) + " " + text; }

std::string LocalMin(const Perm& p) {
    wxString s("local min = ");
    return Logged(p.print(s).ToStdString());
}

void AllEqual() {
    for (double& d : AllDistances()) d = 0.3;
}

// Makes every neighbour of p tabu in t.
void AllNeighboursInto(Tabu& t, const Perm& p) {
    for (int a = 0; a < Perm::kNeighbours; ++a) t.dodaj(p.otoczenie(a));
}

// The tour the generator makes next after Random::Set(seed).
Perm DrawnAfter(unsigned seed) {
    Random::Set(seed);
    return Perm();
}

std::vector<int> Cities(const Perm& p) { return {p.getCities().begin(), p.getCities().end()}; }

}  // namespace

TEST(Szukacz, ConstructionMakesTheStartTourTabu) {
    problem::Install(problem::BuiltinInstance());
    const Perm drawn = DrawnAfter(8);
    Random::Set(8);
    Szukacz s(7, 1234);
    EXPECT_EQ(Cities(s.getStart()), Cities(drawn));
    EXPECT_EQ(Cities(s.getBest()), Cities(drawn));
    EXPECT_EQ(Cities(s.getCurrent()), Cities(drawn));
    ASSERT_EQ(s.getTabu().getCount(), 1);
    EXPECT_EQ(s.getTabu().getLen(), 7);
    EXPECT_TRUE(s.getTabu()[0] == drawn);
    EXPECT_TRUE(s.getNaj().empty());
    EXPECT_EQ(s.getNaj().getLen(), Szukacz::kEliteCapacity);
    EXPECT_EQ(s.getPeriodLength(), 1234);
    EXPECT_EQ(s.getSinceBest(), 0);
}

TEST(Szukacz, FirstStepThatBeatsTheStartTourLogsAtOnce) {
    problem::Install(problem::BuiltinInstance());
    Random::Set(3);
    Szukacz s(10, 1000);
    LogCapture log;
    s.step();
    ASSERT_LT(s.getCurrent().getCel(), s.getStart().getCel());
    EXPECT_EQ(log.lines, std::vector<std::string>{LocalMin(s.getCurrent())});
    EXPECT_EQ(Cities(s.getBest()), Cities(s.getCurrent()));
    EXPECT_TRUE(SameBits(s.getBest().getCel(), s.getCurrent().getCel()));
    EXPECT_EQ(s.getSinceBest(), 0);
    // The line reads as a whole number of distance units.
    EXPECT_EQ(
        log.lines[0].find(' ' + std::to_string(static_cast<long>(s.getBest().getCel()))),
        log.lines[0].size() - std::to_string(static_cast<long>(s.getBest().getCel())).size() - 1);
}

TEST(Szukacz, OneLinePerImprovingStepAndNoneOtherwise) {
    problem::Install(problem::BuiltinInstance());
    Random::Set(4);
    Szukacz s(12, 1000);
    LogCapture log;
    int improving = 0;
    for (int i = 0; i < 3000; ++i) {
        const double before = s.getBest().getCel();
        const size_t lines = log.lines.size();
        s.step();
        if (s.getBest().getCel() < before) {
            ++improving;
            ASSERT_EQ(log.lines.size(), lines + 1);
            EXPECT_EQ(log.lines.back(), LocalMin(s.getBest()));
        } else {
            ASSERT_EQ(log.lines.size(), lines);
        }
    }
    EXPECT_GT(improving, 10);
}

TEST(Szukacz, ReachingTheBestCostWithoutBeatingItNeitherLogsNorResets) {
    AllEqual();  // every tour costs the same
    Random::Set(5);
    Szukacz s(5, 1000);
    LogCapture log;
    s.step();
    EXPECT_FALSE(s.getCurrent() == s.getStart());
    EXPECT_TRUE(SameBits(s.getCurrent().getCel(), s.getBest().getCel()));
    EXPECT_EQ(Cities(s.getBest()), Cities(s.getStart()));
    EXPECT_EQ(s.getSinceBest(), 1);
    EXPECT_TRUE(log.lines.empty());
}

TEST(Szukacz, The5001stStepWithoutImprovementRestarts) {
    AllEqual();
    Random::Set(6);
    Szukacz s(3, 1000);
    LogCapture log;
    for (int i = 0; i < Szukacz::kStagnationLimit; ++i) s.step();
    ASSERT_EQ(s.getSinceBest(), Szukacz::kStagnationLimit);
    ASSERT_EQ(s.getNaj().getCount(), Szukacz::kEliteCapacity);

    const Perm best = s.getBest();
    const Perm restart = DrawnAfter(66);
    Random::Set(66);
    s.step();  // moves (no draw), then restarts: 47 draws
    EXPECT_EQ(Cities(s.getCurrent()), Cities(restart));
    ASSERT_EQ(s.getTabu().getCount(), 1);
    EXPECT_TRUE(s.getTabu()[0] == restart);
    EXPECT_EQ(s.getTabu().getLen(), 3);
    EXPECT_TRUE(s.getNaj().empty());
    EXPECT_EQ(s.getNaj().getLen(), Szukacz::kEliteCapacity);
    EXPECT_EQ(Cities(s.getBest()), Cities(best));
    EXPECT_TRUE(SameBits(s.getBest().getCel(), best.getCel()));
    EXPECT_EQ(s.getSinceBest(), 0);  // our choice: the count starts again
    EXPECT_TRUE(log.lines.empty());

    // The next restart needs another 5001 steps.
    for (int i = 0; i < Szukacz::kStagnationLimit; ++i) s.step();
    EXPECT_EQ(s.getSinceBest(), Szukacz::kStagnationLimit);
}

TEST(Szukacz, AllNeighboursTabuAndNoCandidateStartsFromARandomTour) {
    problem::Install(problem::BuiltinInstance());
    Random::Set(7);
    Szukacz s(Perm::kNeighbours, 1000);
    AllNeighboursInto(SzukaczProbe::tabu(s), s.getCurrent());
    ASSERT_TRUE(s.getNaj().empty());

    const Perm fresh = DrawnAfter(77);
    Random::Set(77);
    s.step();
    EXPECT_EQ(Cities(s.getCurrent()), Cities(fresh));
    ASSERT_EQ(s.getTabu().getCount(), 1);
    EXPECT_TRUE(s.getTabu()[0] == fresh);
    EXPECT_EQ(s.getTabu().getLen(), Perm::kNeighbours);
    EXPECT_TRUE(s.getNaj().empty());
}

TEST(Szukacz, TwoBackTracksInARowTakeDifferentCandidates) {
    problem::Install(problem::BuiltinInstance());
    Random::Set(8);
    Szukacz s(Perm::kNeighbours, 1000);
    // Two candidates whose own tabu lists (of another length) strike all their
    // neighbours, so that the second step back-tracks again.
    Perm first, second;
    if (second < first) std::swap(first, second);
    ASSERT_LT(first.getCel(), second.getCel());
    for (const Perm* p : {&second, &first}) {
        Tabu t(Perm::kNeighbours + 2);
        t.dodaj(*p);
        AllNeighboursInto(t, *p);
        SzukaczProbe::naj(s).wstaw(PermITabu(*p, t));
    }
    AllNeighboursInto(SzukaczProbe::tabu(s), s.getCurrent());
    const int drawn = Random::Get();
    Random::Set(8);
    for (int i = 0; i < 47 * 3; ++i) Random::Get();  // the start tour and the two candidates

    s.step();
    EXPECT_EQ(Cities(s.getCurrent()), Cities(first));
    EXPECT_EQ(s.getTabu().getLen(), Perm::kNeighbours + 2);
    EXPECT_EQ(s.getTabu().getCount(), Perm::kNeighbours + 1);
    EXPECT_TRUE(s.getTabu()[0] == first);
    ASSERT_EQ(s.getNaj().getCount(), 1);

    s.step();
    EXPECT_EQ(Cities(s.getCurrent()), Cities(second));
    EXPECT_TRUE(s.getTabu()[0] == second);
    EXPECT_TRUE(s.getNaj().empty());
    EXPECT_EQ(Random::Get(), drawn);  // back-tracks draw nothing
}

TEST(Szukacz, AmongEqualNeighboursTheLowestPositionWinsAndTheOthersAreOffered) {
    AllEqual();
    Random::Set(9);
    Szukacz s(3, 1000);
    const Perm start = s.getStart();
    // Neighbour 0 is tabu too: the first admissible one is neighbour 1.
    SzukaczProbe::tabu(s).dodaj(start.otoczenie(0));
    s.step();
    EXPECT_EQ(Cities(s.getCurrent()), Cities(start.otoczenie(1)));
    ASSERT_EQ(s.getTabu().getCount(), 3);
    EXPECT_TRUE(s.getTabu()[2] == start.otoczenie(1));
    // Offers 2, 3, 4, ... in that order; the list keeps the first four, each
    // with the tabu list of the step's start plus itself.
    ASSERT_EQ(s.getNaj().getCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const PermITabu& c = s.getNaj()[i];
        EXPECT_EQ(Cities(c.perm), Cities(start.otoczenie(i + 2))) << i;
        ASSERT_EQ(c.tabu.getCount(), 3);
        EXPECT_EQ(c.tabu.getLen(), 3);
        EXPECT_TRUE(c.tabu[0] == start);
        EXPECT_TRUE(c.tabu[1] == start.otoczenie(0));
        EXPECT_TRUE(c.tabu[2] == c.perm);
    }
}

TEST(Szukacz, TheWalkOffersEachNeighbourItPassesOver) {
    // Over the identity order every edge costs 10, except two that only
    // neighbours 5 and 9 use: neighbour a alone goes from city a + 2 back to
    // city a + 1.
    for (double& d : AllDistances()) d = 10;
    Odleglosc[7 * 48 + 6] = 4;
    Odleglosc[11 * 48 + 10] = 1;
    wxArrayInt order;
    for (int c = 1; c <= 47; ++c) order.Add(c);
    const Perm identity(order);
    Random::Set(10);
    Szukacz s(4, 1000);
    SzukaczProbe::current(s) = identity;
    SzukaczProbe::tabu(s).clear();
    SzukaczProbe::tabu(s).dodaj(identity);
    SzukaczProbe::naj(s).setLen(50);  // room for every offer
    LogCapture log;
    s.step();
    EXPECT_EQ(log.lines, std::vector<std::string>{Logged("local min = 471")});
    // Neighbour 0 leads until 5 undercuts it (0 is offered then), 5 leads
    // until 9 undercuts it; every other neighbour is offered as it is met.
    EXPECT_EQ(Cities(s.getCurrent()), Cities(identity.otoczenie(9)));
    ASSERT_EQ(s.getNaj().getCount(), 45);
    EXPECT_EQ(Cities(s.getNaj()[0].perm), Cities(identity.otoczenie(5)));
    std::vector<int> arrived;  // the equally costly rest, in the list's order
    for (int i = 1; i < 45; ++i)
        for (int a = 0; a < Perm::kNeighbours; ++a)
            if (s.getNaj()[i].perm == identity.otoczenie(a)) arrived.push_back(a);
    std::vector<int> walk = {1, 2, 3, 4, 0, 6, 7, 8};
    for (int a = 10; a < Perm::kNeighbours; ++a) walk.push_back(a);
    EXPECT_EQ(arrived, walk);
}

// The neighbourhood evaluation gives every neighbour's cost to the bit, on
// whole-number matrices (by difference) and fractional ones (running sums).
class SasiedztwoTest : public ::testing::TestWithParam<int> {};

TEST_P(SasiedztwoTest, CostsAreThoseOfTheNeighbourTours) {
    switch (GetParam()) {
        case 0:
            problem::Install(problem::BuiltinInstance());
            break;
        case 1:
            FillTestMatrix(21, true);
            break;
        case 2:
            FillTestMatrix(22, false);
            break;
        case 3:  // whole but large: sums still exact
            FillTestMatrix(23, true);
            for (double& d : AllDistances()) d *= 0x1p37;
            break;
        case 4:  // asymmetric fractions
            FillTestMatrix(24, false);
            for (int i = 0; i < 48 * 48; i += 5) Odleglosc[i] *= 1.5;
            break;
    }
    Sasiedztwo n;
    EXPECT_EQ(n.roznicowo(), GetParam() <= 1 || GetParam() == 3);
    Random::Set(static_cast<unsigned>(GetParam()));
    for (int t = 0; t < 200; ++t) {
        Perm p;
        n.ocen(p);
        for (int a = 0; a < Perm::kNeighbours; ++a)
            ASSERT_TRUE(SameBits(n.koszt(a), p.otoczenie(a).getCel()))
                << "tour " << t << " neighbour " << a;
    }
}

INSTANTIATE_TEST_SUITE_P(Matrices, SasiedztwoTest, ::testing::Range(0, 5));

TEST(Sasiedztwo, DifferenceUpdateOnlyWhereEverySumIsExact) {
    FillTestMatrix(30, true);
    EXPECT_TRUE(Sasiedztwo().roznicowo());
    Odleglosc[5] = 0x1p47 - 1;
    EXPECT_TRUE(Sasiedztwo().roznicowo());
    Odleglosc[5] = 0x1p47;
    EXPECT_FALSE(Sasiedztwo().roznicowo());
    Odleglosc[5] = 2.5;
    EXPECT_FALSE(Sasiedztwo().roznicowo());
    Odleglosc[5] = -0.0;  // would make the sign of a zero sum depend on the order
    EXPECT_FALSE(Sasiedztwo().roznicowo());
    Odleglosc[5] = INFINITY;
    EXPECT_FALSE(Sasiedztwo().roznicowo());
    Odleglosc[5] = NAN;
    EXPECT_FALSE(Sasiedztwo().roznicowo());
    Odleglosc[5] = -3;
    EXPECT_TRUE(Sasiedztwo().roznicowo());
    Sasiedztwo n;
    Odleglosc[5] = 0.5;
    n.badajMacierz();
    EXPECT_FALSE(n.roznicowo());
}

// Striking agrees with Tabu::cenzuruj, also when tabu tours lie within 0.1 of
// a neighbour without being it, and when costs are not finite.
TEST(Sasiedztwo, StrikesWhatTheTabuListStrikes) {
    for (int matrix = 0; matrix < 4; ++matrix) {
        FillTestMatrix(40 + matrix, matrix != 1);
        if (matrix == 2)
            for (double& d : AllDistances()) d = d == 0 ? 0 : 1 + static_cast<int>(d) % 3 * 0.01;
        if (matrix == 3) Odleglosc[3 * 48 + 4] = NAN;
        Sasiedztwo n;
        Random::Set(static_cast<unsigned>(matrix));
        for (int t = 0; t < 300; ++t) {
            Perm p;
            // Every other list too short for what it is given: its ring of
            // tours has wrapped round.
            Tabu tabu(t % 2 == 0 ? 30 : 16);
            // Some neighbours, also as received tours (parity not yet known),
            // some neighbours of neighbours, some strangers.
            for (int k = 0; k < 12; ++k) tabu.dodaj(p.otoczenie(Random::Get(45)));
            for (int k = 0; k < 4; ++k) tabu.dodaj(Perm(p.otoczenie(Random::Get(45)).getCities()));
            for (int k = 0; k < 6; ++k)
                tabu.dodaj(p.otoczenie(Random::Get(45)).otoczenie(Random::Get(45)));
            for (int k = 0; k < 6; ++k) tabu.dodaj(Perm());
            tabu.dodaj(p);
            OArPerm nb = p.otoczenie();
            tabu.cenzuruj(nb);
            n.ocen(p);
            const Sasiedztwo::Zbior admissible = n.dopuszczalne(p, tabu);
            std::vector<int> kept;
            for (int a = 0; a < Perm::kNeighbours; ++a)
                if (admissible >> a & 1) kept.push_back(a);
            ASSERT_EQ(kept.size(), nb.GetCount()) << "matrix " << matrix << " tour " << t;
            for (size_t i = 0; i < kept.size(); ++i) ASSERT_TRUE(nb[i] == p.otoczenie(kept[i]));
            EXPECT_EQ(admissible >> Perm::kNeighbours, 0u);
        }
    }
}

// With few cities the searcher's own tabu list strikes every neighbour: a
// chain of tours one swap apart needs 2N - 4 of them to strike all N - 2.
// Then the step back-tracks to the elite list's cheapest candidate, taking
// its tabu list along, or starts from a random tour when the list is empty;
// both happen in a plain run at 5 cities with lengths main draws.
TEST(Szukacz, FewCitiesBackTrackByThemselves) {
    struct Case {
        int cities, tabuLen;
        unsigned seed;
    };
    int randomStarts = 0;
    for (const Case c : {Case{5, 16, 1}, Case{5, 20, 2}}) {
        FillTestMatrix(30 + c.seed, true, c.cities);
        Random::Set(c.seed);
        Szukacz s(c.tabuLen, 1000);
        LogCapture quiet;
        int backTracks = 0;
        for (int i = 0; i < 3000; ++i) {
            const bool hadCandidate = !s.getNaj().empty();
            const PermITabu cheapest = hadCandidate ? s.getNaj()[0] : PermITabu();
            const Perm before = s.getCurrent();
            const int sinceBest = s.getSinceBest();
            OArPerm nb = before.otoczenie();
            s.getTabu().cenzuruj(nb);
            s.step();
            if (!nb.IsEmpty() || sinceBest + 1 > Szukacz::kStagnationLimit) continue;
            // Every neighbour was tabu.
            if (hadCandidate) {
                ++backTracks;
                ASSERT_EQ(s.getCurrent().getCities(), cheapest.perm.getCities());
                ASSERT_EQ(s.getTabu().getLen(), cheapest.tabu.getLen());
                ASSERT_EQ(s.getTabu().getCount(), cheapest.tabu.getCount());
            } else {
                ++randomStarts;
                ASSERT_EQ(s.getTabu().getCount(), 1);
                ASSERT_TRUE(s.getTabu().jest(s.getCurrent()));
            }
        }
        EXPECT_GT(backTracks, 10) << c.cities << " cities, tabu length " << c.tabuLen;
    }
    EXPECT_GT(randomStarts, 0);
}

// Below 2N - 4 tours the tabu list never strikes every neighbour.
TEST(Szukacz, ShortTabuListsNeverStrikeEveryNeighbour) {
    FillTestMatrix(40, true, 6);
    Random::Set(5);
    Szukacz s(7, 1000);
    LogCapture quiet;
    for (int i = 0; i < 3000; ++i) {
        OArPerm nb = s.getCurrent().otoczenie();
        s.getTabu().cenzuruj(nb);
        ASSERT_FALSE(nb.IsEmpty()) << "step " << i;
        s.step();
    }
}

/*
 * Tests the tour class Perm: how it draws, costs, moves, copies, compares and prints a tour. A
 * tour lists the cities 1 to 47, with the depot 0 implied at both ends. Most expected values are
 * rebuilt independently, from raw rand() values or from entries of the installed matrix. Costs are
 * often compared by their bits, since the order of the additions is part of what is tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "exchange/Encoding.h"
#include "search/Perm.h"
#include "search/Random.h"
#include "tests/search/Matrix.h"

namespace {

wxArrayInt Identity() {
    wxArrayInt a;
    for (int c = 1; c <= 47; ++c) a.Add(c);
    return a;
}

// Allows no rounding tolerance: a sum taken in another order fails if it ends even one bit away.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class PermTest : public ::testing::Test {
protected:
    void SetUp() override { FillTestMatrix(1, false); }
};

}  // namespace

TEST_F(PermTest, RandomTourIsAPermutationAndDraws47Values) {
    std::srand(99);
    int raw[48];
    // The raw values are drawn before Random is seeded, so the check holds even if both share one
    // generator state.
    for (int& r : raw) r = std::rand();
    Random::Set(99);
    Perm p;
    std::set<int> seen(p.getCities().begin(), p.getCities().end());
    EXPECT_EQ(p.getCities().GetCount(), 47u);
    EXPECT_EQ(seen.size(), 47u);
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 47);
    // The tour uses raw[0] to raw[46], so the next draw is the 48th value.
    EXPECT_EQ(Random::Get(), raw[47]);
}

TEST_F(PermTest, ShuffleFromTheFrontHandWorked) {
    // The first swap takes position 0 to the drawn position q; the shuffle is
    // a Fisher-Yates pass from the front with Get(q, 46).
    std::srand(5);
    wxArrayInt expected = Identity();
    for (int q = 0; q < 47; ++q) {
        // Position q swaps with one of q to 46. At q = 46 the divisor is 1 and the city stays, yet
        // a value is still drawn, which makes 47 draws in all.
        const int j = q + std::rand() % (46 - q + 1);
        std::swap(expected[q], expected[j]);
    }
    Random::Set(5);
    Perm p;
    EXPECT_EQ(p.getCities(), expected);
}

TEST_F(PermTest, CostIsTheRunningSumInTourOrder) {
    Perm p(Identity());
    // Adds the 48 edges from the depot outward, with the edge home last. Another order could round
    // differently.
    double sum = Odleglosc[0 * 48 + 1];
    for (int c = 1; c < 47; ++c) sum += Odleglosc[c * 48 + c + 1];
    sum += Odleglosc[47 * 48 + 0];
    EXPECT_TRUE(SameBits(p.getCel(), sum));
}

TEST_F(PermTest, ReverseHasTheSameCostOnASymmetricWholeMatrix) {
    FillTestMatrix(2, true);
    Random::Set(1);
    Perm p;
    wxArrayInt reversed;
    for (int i = 46; i >= 0; --i) reversed.Add(p.getCities()[i]);
    // Whole-number sums of this size are exact in a double, so the reversed order of additions
    // cannot change the result. With fractional distances it could.
    EXPECT_EQ(Perm(reversed).getCel(), p.getCel());
}

TEST_F(PermTest, NeighbourhoodHas46ToursEachOneAdjacentSwap) {
    Random::Set(4);
    Perm p;
    OArPerm nb = p.otoczenie();
    // 47 positions have 46 adjacent pairs; tour a of the neighbourhood swaps positions a and a +
    // 1.
    ASSERT_EQ(nb.GetCount(), 46u);
    for (int a = 0; a < 46; ++a) {
        const wxArrayInt& c = nb[a].getCities();
        for (int i = 0; i < 47; ++i) {
            if (i == a)
                EXPECT_EQ(c[i], p.getCities()[a + 1]);
            else if (i == a + 1)
                EXPECT_EQ(c[i], p.getCities()[a]);
            else
                EXPECT_EQ(c[i], p.getCities()[i]);
        }
        // A neighbour's cost must match that of a tour built afresh, down to the last bit.
        EXPECT_TRUE(SameBits(nb[a].getCel(), Perm(c).getCel()));
    }
}

TEST_F(PermTest, SwapTwiceRestoresSequenceAndCostBits) {
    Random::Set(8);
    Perm p;
    // The first and last pairs also touch the edges from and to the depot; 17 is an inner pair.
    for (int a : {0, 17, 45}) {
        Perm q(p);
        q.zamien(a);
        EXPECT_FALSE(q.getCities() == p.getCities());
        q.zamien(a);
        EXPECT_EQ(q.getCities(), p.getCities());
        EXPECT_TRUE(SameBits(q.getCel(), p.getCel()));
    }
}

TEST_F(PermTest, CopiesAreDeep) {
    Random::Set(8);
    Perm p;
    Perm q(p);
    q.zamien(3);
    // Starts as a copy of p, so the assignment replaces contents r already has. The later move of
    // r must not reach q.
    Perm r(p);
    r = q;
    r.zamien(5);
    EXPECT_FALSE(p.getCities() == q.getCities());
    EXPECT_FALSE(q.getCities() == r.getCities());
}

// An assigned tour takes the bytes over and rebuilds its cities when asked:
// after moves made on the bytes alone it must still give the cities, cost,
// parity, records and equality of a tour that moved with its cities.
TEST_F(PermTest, AssignedToursMoveAndReportTheirOwnCities) {
    Random::Set(8);
    const Perm p;
    Perm moved(p);  // copy-constructed: cities move along
    Perm assigned;
    assigned = p;
    for (int a : {0, 45, 7, 8, 7}) {
        moved.zamien(a);
        // This form is given the new cost, so moved has to make the same swap first.
        assigned.zamien(a, moved.getCel());
    }
    // The test asks for getCities after the equality, parity and record checks, so these start
    // from a tour whose cities it has not yet requested.
    EXPECT_TRUE(assigned == moved);
    EXPECT_TRUE(moved == assigned);
    EXPECT_EQ(assigned.parity(), moved.parity());
    IntWriter a, b;
    assigned.save(a);
    moved.save(b);
    EXPECT_EQ(std::string(a.data(), a.size()), std::string(b.data(), b.size()));
    EXPECT_EQ(assigned.getCities(), moved.getCities());
    // Cities rebuilt, then moved along again.
    assigned.zamien(20);
    moved.zamien(20);
    EXPECT_EQ(assigned.getCities(), moved.getCities());
    EXPECT_TRUE(SameBits(assigned.getCel(), moved.getCel()));
}

TEST(PermCompare, EqualityUsesTheCostFilterThenTheSequence) {
    // Over an all-zero matrix every tour costs 0; one edge set to delta makes
    // the same sequence cost exactly delta.
    problem::InstallDistances(48, std::vector<double>(48 * 48, 0.0));
    Perm a(Identity());
    Perm other(Identity());
    other.zamien(10);
    EXPECT_TRUE(a == Perm(Identity()));
    EXPECT_FALSE(a == other) << "same cost, different sequence";

    struct Case {
        double delta;
        bool equal;
    } cases[] = {{0.05, true}, {0.1, true}, {std::nextafter(0.1, 1.0), false}, {5.0, false}};
    // The limit of 0.1 is inclusive. One step above it the tours count as different although their
    // sequences are the same.
    for (const Case& c : cases) {
        Odleglosc[0 * 48 + 1] = c.delta;
        Perm shifted(Identity());
        // The edge is put back before the cost is read: shifted keeps the cost it was built with.
        Odleglosc[0 * 48 + 1] = 0;
        EXPECT_EQ(shifted.getCel(), c.delta);
        EXPECT_EQ(shifted == a, c.equal) << "delta " << c.delta;
        EXPECT_EQ(a == shifted, c.equal) << "delta " << c.delta;
    }
}

TEST(PermCompare, LessIsStrict) {
    problem::InstallDistances(48, std::vector<double>(48 * 48, 1.0));
    Perm a(Identity());
    Perm b(Identity());
    b.zamien(2);
    // Both tours cost 48, so neither is less, although their sequences differ.
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
}

TEST(PermPrint, AppendsTheCostWithoutDecimals) {
    problem::InstallDistances(48, std::vector<double>(48 * 48, 0.0));
    Odleglosc[0 * 48 + 1] = 10627.6;
    Perm p(Identity());
    wxString s("local min = ");
    // The text is appended to s itself and also returned, so both are checked. 10627.6 rounds up
    // to 10628.
    EXPECT_EQ(p.print(s), wxString("local min = 10628"));
    EXPECT_EQ(s, wxString("local min = 10628"));
}

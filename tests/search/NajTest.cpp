/*
 * Tests the bounded, cost-ordered list Naj, the pointer list SArPermITabu and the comparison
 * Naj::Cmp. The fixture's Offer builds a candidate with a chosen cost, and Contents reads a list
 * back as pairs of cost and arrival number, which shows which of several equal candidates stayed.
 * Both rely on the installed matrix and the counter next, and SetUp resets the two together.
 */
#include <gtest/gtest.h>

#include <vector>

#include "search/Naj.h"
#include "search/Random.h"
#include "tests/search/Matrix.h"

namespace {

// Tours whose cost is set by one edge: over an all-zero matrix, the edge from
// the depot to the first city carries the whole cost. Each candidate gets its
// own first city so that arrival order can be told from the tour, and a tabu
// list holding its own tour.
class NajTest : public ::testing::Test {
protected:
    void SetUp() override {
        problem::InstallDistances(48, std::vector<double>(48 * 48, 0.0));
        next = 1;
    }

    PermITabu Offer(double cost) {
        wxArrayInt order;
        order.Add(next);
        for (int c = 1; c <= 47; ++c)
            if (c != next) order.Add(c);
        // Costs of earlier offers stay in the matrix, but this tour leaves the depot by a city no
        // earlier offer used, so they do not reach it. The third offer at cost 12 gives the tour
        // 3, 1, 2, 4, ... with the cost 12. There are 47 first cities, so at most 47 offers fit
        // between two calls of SetUp.
        Odleglosc[0 * 48 + next] = cost;
        ++next;
        Perm p(order);
        Tabu t(2);
        t.dodaj(p);
        return PermITabu(p, t);
    }

    // (cost, arrival number) of every candidate, in list order.
    static std::vector<std::pair<double, int>> Contents(const Naj& naj) {
        std::vector<std::pair<double, int>> v;
        for (int i = 0; i < naj.getCount(); ++i)
            v.push_back({naj[i].perm.getCel(), naj[i].perm.getCities()[0]});
        return v;
    }

    int next;
};

}  // namespace

TEST_F(NajTest, OrderAndTieRules) {
    // The first case step by step: four offers fill the list as 8, 9, 10, 12; 11 pushes out 12; 7
    // pushes out 11 and goes to the front.
    struct Case {
        const char* what;
        int capacity;
        std::vector<double> offers;
        // (cost, arrival number counted from 1)
        std::vector<std::pair<double, int>> expected;
    } cases[] = {
        {"keeps the four cheapest", 4, {10, 8, 12, 9, 11, 7}, {{7, 6}, {8, 2}, {9, 4}, {10, 1}}},
        {"an offer equal to the worst of a full list is dropped",
         4,
         {10, 8, 9, 10, 10},
         {{8, 2}, {9, 3}, {10, 1}, {10, 4}}},
        {"a cheaper offer deletes the later of two worst",
         4,
         {10, 8, 9, 10, 9.5},
         {{8, 2}, {9, 3}, {9.5, 5}, {10, 1}}},
        {"equal costs go after their equals", 4, {5, 7, 7, 9, 7}, {{5, 1}, {7, 2}, {7, 3}, {7, 5}}},
        {"arrival order among equals", 4, {5, 5, 5, 4, 5}, {{4, 4}, {5, 1}, {5, 2}, {5, 3}}},
        {"room left: an equal offer is appended", 4, {5, 7, 7}, {{5, 1}, {7, 2}, {7, 3}}},
        {"capacity 0 keeps nothing", 0, {3, 2, 1}, {}},
        {"capacity 1", 1, {3, 3, 2, 2}, {{2, 3}}},
    };
    for (const Case& c : cases) {
        // Restarts the arrival numbers at 1, which the expected pairs count from.
        SetUp();
        Naj naj(c.capacity);
        for (double cost : c.offers) {
            PermITabu offer = Offer(cost);
            // Asked before wstaw changes the list. A no must leave the contents as they were; a
            // yes is judged by the final contents.
            const bool predicted = naj.bierze(cost);
            const auto before = Contents(naj);
            naj.wstaw(offer);
            if (!predicted) {
                EXPECT_EQ(Contents(naj), before) << c.what;
            }
        }
        EXPECT_EQ(Contents(naj), c.expected) << c.what;
    }
}

TEST_F(NajTest, PopTakesTheCheapestInArrivalOrder) {
    Naj naj(4);
    // Arrivals 1, 2, 3 tie at 5, arrival 4 goes in front of them, and arrival 5 finds a full list
    // with an equal worst and is dropped.
    for (double cost : {5.0, 5.0, 5.0, 4.0, 5.0}) naj.wstaw(Offer(cost));
    EXPECT_EQ(naj.pop().perm.getCities()[0], 4);
    EXPECT_EQ(naj.pop().perm.getCities()[0], 1);
    EXPECT_EQ(naj.getCount(), 2);

    SetUp();
    Naj small(4);
    for (double cost : {4.0, 3.0, 6.0}) small.wstaw(Offer(cost));
    PermITabu top = small.pop();
    EXPECT_EQ(top.perm.getCel(), 3);
    EXPECT_EQ(top.tabu.getCount(), 1);
    EXPECT_TRUE(top.tabu.jest(top.perm));
    EXPECT_EQ(Contents(small), (std::vector<std::pair<double, int>>{{4, 1}, {6, 3}}));
}

TEST_F(NajTest, KeepsCopiesOfOffers) {
    Naj naj(2);
    PermITabu offer = Offer(1);
    naj.wstaw(offer);
    offer.tabu.clear();
    // Swaps the first two cities of the offer, so a shared array would show city 2 in front below.
    offer.perm.zamien(0);
    EXPECT_EQ(naj[0].tabu.getCount(), 1);
    EXPECT_EQ(naj[0].perm.getCities()[0], 1);
}

TEST_F(NajTest, ClearKeepsTheCapacity) {
    Naj naj(2);
    for (double cost : {1.0, 2.0, 3.0}) naj.wstaw(Offer(cost));
    naj.clear();
    EXPECT_TRUE(naj.empty());
    EXPECT_EQ(naj.getLen(), 2);
    // Arrival numbers run on from 4, so cost 6 is number 4 and is pushed out by number 6.
    for (double cost : {6.0, 5.0, 4.0}) naj.wstaw(Offer(cost));
    EXPECT_EQ(Contents(naj), (std::vector<std::pair<double, int>>{{4, 6}, {5, 5}}));
}

TEST(SArPermITabu, InsertsBeforeTheFirstThatComparesAfter) {
    problem::InstallDistances(48, std::vector<double>(48 * 48, 0.0));
    Random::Set(1);
    std::vector<PermITabu> c(6);
    SArPermITabu list(Naj::Cmp);
    // Cost 0 for all: each new one goes to the end, whatever the count.
    for (PermITabu& p : c) list.Add(&p);
    // The list holds pointers into the vector, which keeps ownership: removing or emptying must
    // not destroy the candidates.
    for (unsigned i = 0; i < c.size(); ++i) EXPECT_EQ(list[i], &c[i]);
    list.RemoveAt(1, 2);
    EXPECT_EQ(list.GetCount(), 4u);
    EXPECT_EQ(list[1], &c[3]);
    list.Empty();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(NajCmp, NullsAndTies) {
    problem::InstallDistances(48, std::vector<double>(48 * 48, 0.0));
    Random::Set(1);
    PermITabu a, b;
    EXPECT_EQ(Naj::Cmp(nullptr, &a), 1);
    EXPECT_EQ(Naj::Cmp(&a, nullptr), -1);
    // A tie gives 1 in both directions, so a new candidate is placed after its equals.
    EXPECT_EQ(Naj::Cmp(&a, &b), 1);
    EXPECT_EQ(Naj::Cmp(&b, &a), 1);
}

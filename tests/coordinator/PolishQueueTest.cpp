/*
 * Checks a bounded waiting list of tours kept in order of cost, and a time allowance for
 * polishing. The queue tests offer seeded tours with made-up costs and take them out again to see
 * which ones stayed. What happened to a tour before, whether it waits, was taken, was marked or
 * was pushed out, decides if the same order may enter again. The budget test passes in the elapsed
 * time itself, so no clock is involved.
 */
#include <gtest/gtest.h>

#include <vector>

#include "coordinator/PolishQueue.h"
#include "tests/common/Fixtures.h"

using coordinator::PolishBudget;
using coordinator::PolishQueue;
using coordinator::Tour;
using coordinator_test::RandomOrder;

namespace {

// Costs are whatever the caller says: the queue orders by them and never looks at a matrix.
std::vector<double> TakeAll(PolishQueue& queue) {
    std::vector<double> costs;
    while (!queue.Empty()) costs.push_back(queue.Take().cost);
    return costs;
}

TEST(PolishQueue, KeepsTheCheapestWaitingToursCheapestFirst) {
    PolishQueue queue(3);
    EXPECT_TRUE(queue.Offer(RandomOrder(1), 50));
    EXPECT_TRUE(queue.Offer(RandomOrder(2), 30));
    EXPECT_TRUE(queue.Offer(RandomOrder(3), 40));
    EXPECT_FALSE(queue.Offer(RandomOrder(4), 60)) << "full, and dearer than every waiting tour";
    EXPECT_FALSE(queue.Offer(RandomOrder(5), 50)) << "full, and no cheaper than the dearest";
    EXPECT_TRUE(queue.Offer(RandomOrder(6), 10)) << "cheaper: pushes the dearest out";
    EXPECT_EQ(queue.Waiting(), 3u);
    EXPECT_EQ(TakeAll(queue), (std::vector<double>{10, 30, 40}));
}

TEST(PolishQueue, PolishesNoTourTwice) {
    PolishQueue queue(8);
    ASSERT_TRUE(queue.Offer(RandomOrder(1), 5));
    EXPECT_FALSE(queue.Offer(RandomOrder(1), 5)) << "already waiting";
    const Tour taken = queue.Take();
    EXPECT_EQ(taken.order, RandomOrder(1));
    EXPECT_FALSE(queue.Offer(RandomOrder(1), 5)) << "polished before";

    // Marking counts a tour as seen without queueing it. The count of 2 below is the taken tour 1
    // plus this one; the refused offers add nothing.
    queue.MarkSeen(RandomOrder(2));
    EXPECT_FALSE(queue.Offer(RandomOrder(2), 1)) << "made by polishing";
    EXPECT_EQ(queue.SeenCount(), 2u);

    // A tour pushed out unpolished may come back.
    PolishQueue small(1);
    ASSERT_TRUE(small.Offer(RandomOrder(3), 9));
    ASSERT_TRUE(small.Offer(RandomOrder(4), 8));
    // Frees the only place, so the next offer depends on nothing but whether being pushed out
    // counted as seen.
    small.Take();
    EXPECT_TRUE(small.Offer(RandomOrder(3), 9));

    PolishQueue none(0);
    EXPECT_FALSE(none.Offer(RandomOrder(5), 1));
    EXPECT_TRUE(none.Empty());
}

TEST(PolishBudget, AllowsItsShareOfTheWallTimeAndABurst) {
    // The allowance at time t is 0.05 + 0.1 * t: 0.051 at 0.01, 0.14 at 0.9 and 0.16 at 1.1.
    // Spending exactly the allowance already refuses more.
    PolishBudget budget(0.1, 0.05);
    EXPECT_TRUE(budget.Allows(0));
    budget.Spend(0.05);
    EXPECT_FALSE(budget.Allows(0)) << "the burst is spent";
    EXPECT_TRUE(budget.Allows(0.01)) << "time has earned a little more";
    budget.Spend(0.1);
    EXPECT_FALSE(budget.Allows(0.9)) << "0.15 spent, 0.14 earned";
    EXPECT_TRUE(budget.Allows(1.1)) << "0.15 spent, 0.16 earned";
    EXPECT_DOUBLE_EQ(budget.Spent(), 0.15);
}

}  // namespace

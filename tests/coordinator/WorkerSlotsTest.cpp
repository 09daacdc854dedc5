/*
 * Checks slot bookkeeping with plain numbers for worker ids and times, so a minute-long window is
 * tested without waiting. A slot goes round one cycle: NextToStart offers it, Started ties a
 * worker id to it, and Lost or Ended breaks that tie. Lost puts the slot back on offer or retires
 * it, while Ended retires it.
 */
#include <gtest/gtest.h>

#include "coordinator/WorkerSlots.h"

using coordinator::WorkerSlots;
using State = WorkerSlots::State;
using AfterLoss = WorkerSlots::AfterLoss;

namespace {

TEST(WorkerSlots, EverySlotStartsAtOnce) {
    WorkerSlots slots(3);
    EXPECT_EQ(slots.Running(), 0);
    EXPECT_EQ(slots.InService(), 3);
    for (int slot = 0; slot < 3; ++slot) {
        ASSERT_EQ(slots.NextToStart(), slot) << "no waiting between starts";
        slots.Started(slot, 11 + slot);
    }
    EXPECT_FALSE(slots.NextToStart()) << "every slot runs";
    EXPECT_EQ(slots.Running(), 3);
    EXPECT_EQ(slots.SlotOf(12), 1);
    EXPECT_FALSE(slots.SlotOf(99));
}

TEST(WorkerSlots, ALostWorkerIsReplacedAtOnce) {
    WorkerSlots slots(2);
    slots.Started(0, 11);
    slots.Started(1, 12);
    EXPECT_EQ(slots.Lost(0, 5.0), AfterLoss::Refill);
    EXPECT_EQ(slots.StateOf(0), State::Waiting);
    EXPECT_FALSE(slots.SlotOf(11));
    EXPECT_EQ(slots.NextToStart(), 0);
    EXPECT_EQ(slots.Running(), 1);
    // A waiting slot still counts as in service, hence 2 here with 1 running.
    EXPECT_EQ(slots.InService(), 2);
}

TEST(WorkerSlots, ThreeLossesWithinAMinuteGiveTheSlotUp) {
    struct Case {
        double losses[3];
        AfterLoss third;
    };
    // The third loss is judged by its distance from the first: 59 - 0 gives up, 60.5 - 0 refills.
    // Losses at the same instant count separately.
    const Case cases[] = {
        {{0, 10, 59}, AfterLoss::GiveUp},
        {{0, 30, 60.5}, AfterLoss::Refill},  // the first fell out of the window
        {{100, 100, 100}, AfterLoss::GiveUp},
    };
    for (const Case& c : cases) {
        WorkerSlots slots(2);
        for (int i = 0; i < 3; ++i) {
            slots.Started(1, 20 + i);
            const AfterLoss after = slots.Lost(1, c.losses[i]);
            EXPECT_EQ(after, i < 2 ? AfterLoss::Refill : c.third) << c.losses[2] << " loss " << i;
        }
        EXPECT_EQ(slots.InService(), c.third == AfterLoss::GiveUp ? 1 : 2);
        if (c.third == AfterLoss::GiveUp) {
            EXPECT_EQ(slots.StateOf(1), State::Retired);
            EXPECT_EQ(slots.NextToStart(), 0) << "the other slot still starts";
        }
    }
}

TEST(WorkerSlots, EndingTheRunRetiresEverySlot) {
    WorkerSlots slots(2);
    slots.Started(0, 11);
    slots.Ended(0);
    // Slot 1 never started; unless ended too, it would still be on offer below.
    slots.Ended(1);
    EXPECT_EQ(slots.Running(), 0);
    EXPECT_EQ(slots.StateOf(0), State::Retired);
    EXPECT_EQ(slots.StateOf(1), State::Retired);
    EXPECT_FALSE(slots.SlotOf(11));
    EXPECT_FALSE(slots.NextToStart());
    EXPECT_EQ(slots.InService(), 0);
}

}  // namespace

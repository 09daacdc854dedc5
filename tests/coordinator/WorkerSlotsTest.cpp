#include <gtest/gtest.h>

#include "coordinator/WorkerSlots.h"

using coordinator::WorkerSlots;
using State = WorkerSlots::State;
using AfterLoss = WorkerSlots::AfterLoss;

namespace {

TEST(WorkerSlots, TheFirstWorkerStartsAtOnce) {
    WorkerSlots slots(2);
    EXPECT_EQ(slots.NextToStart(100), 0);
    EXPECT_EQ(slots.Running(), 0);
    EXPECT_EQ(slots.InService(), 2);
}

TEST(WorkerSlots, NextStartWaitsForASecondAfterTheFirstReport) {
    WorkerSlots slots(3);
    slots.Started(0, 11, 100);
    EXPECT_FALSE(slots.NextToStart(100)) << "same second as the spawn";
    EXPECT_FALSE(slots.NextToStart(101)) << "no report yet: its seed second is not known";
    slots.Reported(0, 101);
    EXPECT_FALSE(slots.NextToStart(101)) << "it may have seeded in 101";
    EXPECT_EQ(slots.NextToStart(102), 1);
    slots.Started(1, 12, 102);
    slots.Reported(1, 102);
    slots.Reported(0, 105);  // later reports of a seeded worker move nothing
    EXPECT_EQ(slots.NextToStart(103), 2);
    slots.Started(2, 13, 103);
    slots.Reported(2, 103);
    EXPECT_FALSE(slots.NextToStart(200)) << "every slot runs";
    EXPECT_EQ(slots.Running(), 3);
    EXPECT_EQ(slots.SlotOf(12), 1);
    EXPECT_FALSE(slots.SlotOf(99));
}

TEST(WorkerSlots, AWorkerThatNeverReportsHoldsTheNextBackForAWhileOnly) {
    WorkerSlots slots(2);
    slots.Started(0, 11, 100);
    EXPECT_FALSE(slots.NextToStart(100 + WorkerSlots::kSeedWait));
    EXPECT_EQ(slots.NextToStart(101 + WorkerSlots::kSeedWait), 1);
}

TEST(WorkerSlots, ALostWorkerIsReplacedKeepingTheSpacing) {
    WorkerSlots slots(2);
    slots.Started(0, 11, 100);
    slots.Reported(0, 100);
    slots.Started(1, 12, 101);
    slots.Reported(1, 101);
    EXPECT_EQ(slots.Lost(0, 5.0), AfterLoss::Refill);
    EXPECT_EQ(slots.StateOf(0), State::Waiting);
    EXPECT_FALSE(slots.SlotOf(11));
    EXPECT_FALSE(slots.NextToStart(101)) << "worker 12 may have seeded in 101";
    EXPECT_EQ(slots.NextToStart(102), 0);
    EXPECT_EQ(slots.Running(), 1);
    EXPECT_EQ(slots.InService(), 2);
}

TEST(WorkerSlots, ALossBeforeTheFirstReportFreesTheNextStart) {
    WorkerSlots slots(2);
    slots.Started(0, 11, 100);
    EXPECT_EQ(slots.Lost(0, 1.0), AfterLoss::Refill);
    EXPECT_EQ(slots.NextToStart(101), 0)
        << "its seed matters no more; only its spawn second stays barred";
    EXPECT_FALSE(slots.NextToStart(100));
}

TEST(WorkerSlots, ThreeLossesWithinAMinuteGiveTheSlotUp) {
    struct Case {
        double losses[3];
        AfterLoss third;
    };
    const Case cases[] = {
        {{0, 10, 59}, AfterLoss::GiveUp},
        {{0, 30, 60.5}, AfterLoss::Refill},  // the first fell out of the window
        {{100, 100, 100}, AfterLoss::GiveUp},
    };
    for (const Case& c : cases) {
        WorkerSlots slots(2);
        for (int i = 0; i < 3; ++i) {
            slots.Started(1, 20 + i, 100 + 2 * i);
            slots.Reported(1, 100 + 2 * i);
            const AfterLoss after = slots.Lost(1, c.losses[i]);
            EXPECT_EQ(after, i < 2 ? AfterLoss::Refill : c.third) << c.losses[2] << " loss " << i;
        }
        EXPECT_EQ(slots.InService(), c.third == AfterLoss::GiveUp ? 1 : 2);
        if (c.third == AfterLoss::GiveUp) {
            EXPECT_EQ(slots.StateOf(1), State::Retired);
            EXPECT_EQ(slots.NextToStart(1000), 0) << "the other slot still starts";
        }
    }
}

TEST(WorkerSlots, EndingTheRunRetiresEverySlot) {
    WorkerSlots slots(2);
    slots.Started(0, 11, 100);
    slots.Ended(0);
    slots.Ended(1);
    EXPECT_EQ(slots.Running(), 0);
    EXPECT_EQ(slots.StateOf(0), State::Retired);
    EXPECT_EQ(slots.StateOf(1), State::Retired);
    EXPECT_FALSE(slots.SlotOf(11));
    EXPECT_FALSE(slots.NextToStart(1000));
    EXPECT_EQ(slots.InService(), 0);
}

}  // namespace

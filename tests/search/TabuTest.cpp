#include <gtest/gtest.h>

#include <vector>

#include "search/Random.h"
#include "search/Tabu.h"
#include "tests/search/Matrix.h"

namespace {

class TabuTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillTestMatrix(3, true);
        Random::Set(11);
        for (int i = 0; i < 8; ++i) tours.push_back(Perm());
    }
    std::vector<Perm> tours;
};

}  // namespace

TEST_F(TabuTest, KeepsTheLastLenToursOldestFirst) {
    for (int len : {0, 1, 3, 5}) {
        Tabu t(len);
        for (const Perm& p : tours) t.dodaj(p);
        ASSERT_EQ(t.getCount(), len);
        for (int i = 0; i < len; ++i)
            EXPECT_EQ(t[i].getCities(), tours[tours.size() - len + i].getCities());
        for (size_t k = 0; k < tours.size(); ++k)
            EXPECT_EQ(t.jest(tours[k]), k + len >= tours.size()) << "len " << len << " tour " << k;
    }
}

TEST_F(TabuTest, DuplicatesAreKept) {
    Tabu t(3);
    t.dodaj(tours[0]);
    t.dodaj(tours[0]);
    t.dodaj(tours[1]);
    t.dodaj(tours[2]);
    EXPECT_EQ(t.getCount(), 3);
    EXPECT_TRUE(t.jest(tours[0]));  // the second copy is still there
}

TEST_F(TabuTest, CensoringKeepsTheOthersInOrder) {
    OArPerm nb = tours[0].otoczenie();
    Tabu t(5);
    t.dodaj(nb[7]);
    t.dodaj(tours[5]);
    t.dodaj(nb[3]);
    t.cenzuruj(nb);
    ASSERT_EQ(nb.GetCount(), 44u);
    OArPerm all = tours[0].otoczenie();
    unsigned k = 0;
    for (unsigned a = 0; a < 46; ++a) {
        if (a == 3 || a == 7) continue;
        EXPECT_EQ(nb[k++].getCities(), all[a].getCities());
    }
}

TEST_F(TabuTest, ClearKeepsTheLength) {
    Tabu t(2);
    t.dodaj(tours[0]);
    t.dodaj(tours[1]);
    t.clear();
    EXPECT_EQ(t.getCount(), 0);
    EXPECT_EQ(t.getLen(), 2);
    for (int i = 2; i < 6; ++i) t.dodaj(tours[i]);
    EXPECT_EQ(t.getCount(), 2);
    EXPECT_FALSE(t.jest(tours[0]));
}

TEST_F(TabuTest, CopiesAreIndependent) {
    Tabu t(3);
    t.dodaj(tours[0]);
    Tabu copy(t);
    copy.dodaj(tours[1]);
    Tabu assigned(7);
    assigned = t;
    assigned.dodaj(tours[2]);
    EXPECT_EQ(t.getCount(), 1);
    EXPECT_FALSE(t.jest(tours[1]));
    EXPECT_FALSE(t.jest(tours[2]));
    EXPECT_EQ(assigned.getLen(), 3);
    EXPECT_EQ(copy.getCount(), 2);
}

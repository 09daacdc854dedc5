/*
 * Checks a bounded list of tours: what it keeps and in what order, how it takes its entries out of
 * a neighbourhood, and which of its tours lie two positions from a given one. The fixture fills
 * the test matrix and seeds Random before building its eight tours, so a failure can be repeated.
 * The last test walks 400 steps for each list length and compares the list's bit mask with one
 * counted byte by byte.
 */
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
        // With eight tours and len 3, this runs over tours 5, 6 and 7, so index 0 is the oldest
        // one kept.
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
    // This tour is expected to match no neighbour, so it removes nothing and 46 - 2 = 44 remain.
    t.dodaj(tours[5]);
    t.dodaj(nb[3]);
    t.cenzuruj(nb);
    ASSERT_EQ(nb.GetCount(), 44u);
    OArPerm all = tours[0].otoczenie();
    // k moves on just for neighbours that stayed, so after the gap at 3, all[4] is compared with
    // nb[3].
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
    // The different starting length shows that assignment takes over the length as well as the
    // tours.
    Tabu assigned(7);
    assigned = t;
    assigned.dodaj(tours[2]);
    EXPECT_EQ(t.getCount(), 1);
    EXPECT_FALSE(t.jest(tours[1]));
    EXPECT_FALSE(t.jest(tours[2]));
    EXPECT_EQ(assigned.getLen(), 3);
    EXPECT_EQ(copy.getCount(), 2);
}

// The tours found a swap or two away must be those a look at every tour
// finds, whatever happened to the list and the reference tour in between:
// moves, a ring that wraps, assignment, a shorter length, clearing, a list
// too long for the columns.
TEST_F(TabuTest, ToursTwoPositionsApartAreThoseALookAtEachFinds) {
    struct Case {
        const char* name;
        int len;
    };
    const Case cases[] = {{"short", 3}, {"wrapping", 19}, {"full columns", 64}, {"too long", 70}};
    for (const Case& c : cases) {
        Random::Set(5);
        Perm walker;
        Tabu t(c.len);
        t.dodaj(walker);
        Tabu other(c.len);
        for (int step = 0; step < 400; ++step) {
            walker.zamien(Random::Get(0, Perm::kNeighbours - 1));
            switch (step % 50) {
                case 17:
                    other = t;
                    break;
                case 23:
                    t = other;
                    break;  // an older list, by assignment
                case 31:
                    t.setLen(c.len / 2 + 1);
                    break;
                case 37:
                    t.setLen(c.len);
                    break;
                case 43:
                    t.clear();
                    break;
                default:
                    break;
            }
            // Bit s stands for slot s of the storage, not for age: matches in slots 0 and 2 give
            // 5. The loop stops at 64 because shifting a 64-bit value that far is undefined.
            uint64_t expected = 0;
            for (int s = 0; s < t.getCount() && s < 64; ++s) {
                int apart = 0;
                for (int k = 0; k < Perm::kBytes; ++k)
                    apart += t.inStorage()[s].getBytes()[k] != walker.getBytes()[k];
                if (apart == 2) expected |= uint64_t{1} << s;
            }
            uint64_t found = 0;
            if (t.dwieRoznice(walker.getBytes(), found))
                ASSERT_EQ(found, expected) << c.name << " step " << step;
            else
                ASSERT_GT(t.getCount(), 64) << c.name << " step " << step;
            // Now and then the walker steps back onto a tour of the list.
            if (step % 7 == 3 && t.getCount() > 1) walker = t[t.getCount() - 2];
            // Added after the query, so the walker is not compared with its own entry. After a
            // step back, this stores a tour the list already holds.
            t.dodaj(walker);
        }
    }
}

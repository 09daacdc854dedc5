#pragma once

#include <vector>

#include "search/Perm.h"

// The most recent tours the search stood on, oldest first; a tour in the list
// may not be moved to. Bounded first-in, first-out. A value: copies are deep.
//
// Held in a ring of tours: a full list overwrites its oldest tour in place,
// and a cleared or reassigned one keeps its tours' storage, so that a search
// step allocates nothing.
class Tabu {
public:
    explicit Tabu(int n);
    Tabu(const Tabu& other);
    Tabu& operator=(const Tabu& other);

    int getCount() const { return count; }
    int getLen() const { return len; }
    // The i-th oldest tour.
    const Perm& operator[](int i) const {
        const int k = head + i;
        return slots[k < len ? k : k - len];
    }

    // The tours held, in the order of storage rather than of age: for tests
    // of membership, to which the order makes no difference.
    const Perm* inStorage() const { return slots.data(); }

    void setLen(int n);
    // Appends a copy (duplicates included); drops the oldest beyond len.
    void dodaj(const Perm& p);
    bool jest(const Perm& p) const;
    // Removes every tabu tour from list; the others keep their order.
    void cenzuruj(OArPerm& list) const;
    // Empties the list; len stays.
    void clear();

    void save(wxOutputStream& out) const;
    void save(IntWriter& out) const;
    void load(wxInputStream& in);
    void load(IntReader& in);

private:
    // Room for n + 1 tours, but never more than a few dozen up front: a length
    // received from another task must not claim memory before tours arrive.
    void reserveFor(int n);
    // Puts the oldest tour in slot 0.
    void straighten();

    int len;                  // the most tours kept
    std::vector<Perm> slots;  // the ring; grows with the tours added, up to len
    int head;                 // the slot of the oldest tour; 0 unless the ring is full
    int count;                // tours held
};

#pragma once

#include "search/Perm.h"

// The most recent tours the search stood on, oldest first; a tour in the list
// may not be moved to. Bounded first-in, first-out. A value: copies are deep.
class Tabu {
public:
    explicit Tabu(int n);

    int getCount() const { return static_cast<int>(entries.GetCount()); }
    int getLen() const { return len; }
    const Perm& operator[](int i) const { return entries[i]; }

    void setLen(int n);
    // Appends a copy (duplicates included); drops the oldest beyond len.
    void dodaj(const Perm& p);
    bool jest(const Perm& p) const;
    // Removes every tabu tour from list; the others keep their order.
    void cenzuruj(OArPerm& list) const;
    // Deletes all tours; len stays.
    void clear();

    void save(wxOutputStream& out) const;
    void load(wxInputStream& in);

private:
    // Room for n + 1 tours, but never more than a few dozen up front: a length
    // received from another task must not claim memory before tours arrive.
    void reserveFor(int n);

    int len;          // the most tours kept
    OArPerm entries;  // oldest at position 0
};

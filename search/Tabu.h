#pragma once

#include <cstdint>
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

    // The tours (bits by slot, in the order of storage) that differ from the
    // sequence c of Perm::kBytes bytes at exactly two positions: the only
    // ones that can be a swap away from it. False when the list is too long
    // for this; then every tour must be looked at.
    bool dwieRoznice(const uint8_t* c, uint64_t& sloty) const;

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
    // After tours moved between slots other than by dodaj.
    void przestawione() { kolumnyAktualne = zgodneAktualne = false; }
    void kolumna(int slot) const;
    void policzZgodne(const uint8_t* c) const;

    int len;                  // the most tours kept
    std::vector<Perm> slots;  // the ring; grows with the tours added, up to len
    int head;                 // the slot of the oldest tour; 0 unless the ring is full
    int count;                // tours held

    // The tours column by column: kolumny[j][slot] is the city at position j
    // of the tour in that slot, so that a position of every tour is compared
    // with one instruction. zgodne[slot] counts the positions at which that
    // tour agrees with wzor, and is updated at the positions that change when
    // the search moves on.
    static constexpr int kKolumny = 64;
    static constexpr int kWiersze = Perm::kLength;  // the zero byte last always agrees
    alignas(16) mutable uint8_t kolumny[kWiersze][kKolumny];
    alignas(16) mutable uint8_t zgodne[kKolumny];
    mutable uint8_t wzor[Perm::kBytes];
    mutable bool kolumnyAktualne;
    mutable bool zgodneAktualne;
};

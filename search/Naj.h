#pragma once

#include <wx/dynarray.h>

#include <vector>

#include "search/Perm.h"
#include "search/Tabu.h"

// A candidate: a tour passed over by the search, with the tabu list it would
// have carried had the search moved there. A value: copies are deep.
class PermITabu {
public:
    // A scratch candidate to load into: a new random tour (47 draws) and a
    // tabu list of length 1.
    PermITabu();
    PermITabu(const Perm& p, const Tabu& t);

    void save(wxOutputStream& out) const;
    void save(IntWriter& out) const;
    void load(wxInputStream& in);
    void load(IntReader& in);

    Perm perm;
    Tabu tabu;
};

WX_DEFINE_SORTED_ARRAY(PermITabu*, SArPermITabuBase);

// Pointers to candidates in the order of a comparison function; owns nothing.
// A new pointer goes before the first held one that compares after it
// (cmp(new, held) < 0), so among equals the earlier arrival stays first. The
// library's own sorted insertion asks cmp(held, new) and would put a new
// candidate in front of its equals, so Add places it here.
class SArPermITabu : public SArPermITabuBase {
public:
    typedef int (*Compare)(PermITabu*, PermITabu*);

    explicit SArPermITabu(Compare cmp) : SArPermITabuBase(cmp), cmp(cmp) {}

    size_t Add(PermITabu* p);

private:
    Compare cmp;
};

// The elite list: the cheapest candidates offered since it was last emptied
// or replaced, cheapest first, at most len of them. Owns its candidates.
//
// Candidates it gives up are kept aside and their storage reused for the
// next ones it takes, so that offers allocate nothing once the list has run
// for a while.
class Naj {
public:
    explicit Naj(int n);
    ~Naj();
    Naj(const Naj&) = delete;
    Naj& operator=(const Naj&) = delete;

    // -1 when a goes before b, 1 otherwise (never 0): a new candidate goes
    // after every held one of equal cost.
    static int Cmp(PermITabu* a, PermITabu* b);

    int getCount() const { return static_cast<int>(entries.GetCount()); }
    int getLen() const { return len; }
    bool empty() const { return entries.IsEmpty(); }
    const PermITabu& operator[](int i) const { return *entries[i]; }

    void setLen(int n);
    // True when wstaw would keep a copy of an offer of this cost; a full list
    // rejects an offer no cheaper than its most costly candidate.
    bool bierze(double cel) const;
    // Offers a copy of c: kept when the list has room or c is cheaper than
    // the most costly candidate, which is then deleted.
    void wstaw(const PermITabu& c);
    // A candidate made of copies of p and t, for the caller to change and
    // then offer with wstawZapas: the same as offering the changed candidate
    // with wstaw, without the copy.
    PermITabu& zapas(const Perm& p, const Tabu& t);
    void wstawZapas();
    // The cheapest candidate, taken out of the list; the list must not be empty.
    PermITabu pop();
    // Deletes every candidate; len stays.
    void clear();

    void save(wxOutputStream& out) const;
    void save(IntWriter& out) const;
    void load(wxInputStream& in);
    void load(IntReader& in);

private:
    // Room for n + 1 pointers, never more than a few dozen up front (see Tabu).
    void reserveFor(int n);
    // A copy of c in the storage of a candidate given up, or a new one.
    PermITabu* kopia(const PermITabu& c);
    // Takes c into the list by the rules of wstaw, or sets it aside.
    void umiesc(PermITabu* c);
    // Sets a candidate aside for reuse, or deletes it when enough are.
    void odloz(PermITabu* c);

    int len;                        // the most candidates kept
    SArPermITabu entries;           // ordered by Cmp, cheapest at position 0
    std::vector<PermITabu*> spare;  // owned; given up, storage to reuse
    PermITabu* szkic;               // owned; the candidate zapas gave, or null
};

/*
 * Stores tours in a ring and tells which of them differ from a given sequence at exactly two
 * positions. Adding fills slots until the ring is full, then overwrites the oldest at head. The
 * two-difference query works on a column copy of the slots and on agreement counts for the last
 * sequence asked about, both built on demand and kept between calls. Code that moves tours between
 * slots must drop those caches, while dodaj can refresh a single slot. Loading clears the list,
 * sets its length and then adds the tours in the order saved, oldest first.
 */
#include "search/Tabu.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "exchange/Encoding.h"
#include "search/Apart.h"

namespace {
constexpr int kMostReservedUpFront = 64;
// Beyond this many changed positions the agreements are counted afresh.
constexpr int kFewChanges = 6;

}  // namespace

Tabu::Tabu(int n)
    : len(n), head(0), count(0), wzor(), kolumnyAktualne(false), zgodneAktualne(false) {
    reserveFor(n);
}

// Tours are copied by age, so the oldest lands in slot 0 whatever other.head is. The caches are
// keyed by slot and so are left to be rebuilt by the first query.
Tabu::Tabu(const Tabu& other)
    : len(other.len),
      head(0),
      count(other.count),
      wzor(),
      kolumnyAktualne(false),
      zgodneAktualne(false) {
    slots.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) slots.push_back(other[i]);
}

Tabu& Tabu::operator=(const Tabu& other) {
    // Needed for order as well as speed: head is zeroed before other[i] is read, so a full ring
    // assigned to itself would lose track of its oldest tour.
    if (this == &other) return *this;
    len = other.len;
    head = 0;
    count = other.count;
    przestawione();
    for (int i = 0; i < count; ++i) {
        if (static_cast<size_t>(i) < slots.size())
            slots[i] = other[i];
        else
            slots.push_back(other[i]);
    }
    return *this;
}

void Tabu::reserveFor(int n) {
    if (n >= 0 && slots.capacity() < static_cast<size_t>(std::min(n, kMostReservedUpFront) + 1))
        slots.reserve(std::min(n, kMostReservedUpFront) + 1);
}

void Tabu::straighten() {
    // A non-zero head implies count == len, so rotating len slots covers exactly the tours held.
    if (head == 0) return;
    przestawione();
    std::rotate(slots.begin(), slots.begin() + head, slots.begin() + len);
    head = 0;
}

void Tabu::setLen(int n) {
    if (n == len) return;
    // Must come before len changes, since operator[] wraps at len.
    straighten();
    // The newest tours stay.
    const int keep = std::max(std::min(count, n), 0);
    przestawione();
    // With 5 tours and n = 3, rotating by 2 puts the tours in the order 2, 3, 4, 0, 1, and the
    // first three, the newest, are kept.
    if (keep < count)
        std::rotate(slots.begin(), slots.begin() + (count - keep), slots.begin() + count);
    count = keep;
    len = n;
    reserveFor(n);
}

void Tabu::dodaj(const Perm& p) {
    if (len <= 0) return;  // added and at once dropped again
    int slot = head;
    if (count < len) {
        // Not full, so the oldest is in slot 0.
        slot = count;
        if (static_cast<size_t>(count) < slots.size())
            slots[count] = p;
        else
            slots.push_back(p);
        ++count;
    } else {
        slots[head] = p;
        head = head + 1 < len ? head + 1 : 0;
    }
    // Slots from kKolumny on have no column, so the caches are dropped. For a lower slot only its
    // own column and count have changed, and the rest stay valid.
    if (slot >= kKolumny) {
        przestawione();
    } else if (kolumnyAktualne) {
        kolumna(slot);
        if (zgodneAktualne) zgodne[slot] = static_cast<uint8_t>(Agree(p.getBytes(), wzor));
    }
}

void Tabu::kolumna(int slot) const {
    const uint8_t* b = slots[slot].getBytes();
    // Once per step: unrolled, a load and a store a position.
#pragma GCC unroll 48
    for (int j = 0; j < kWiersze; ++j) kolumny[j][slot] = b[j];
}

void Tabu::policzZgodne(const uint8_t* c) const {
    // Rounded up to whole 16-byte blocks: 17 tours give 32. Callers ensure count <= kKolumny, so
    // this stays within the arrays; the surplus lanes hold meaningless counts, masked off in
    // dwieRoznice.
    const int width = (count + 15) & ~15;
#if defined(__SSE2__)
    for (int s = 0; s < width; s += 16) {
        __m128i agree = _mm_setzero_si128();
        for (int j = 0; j < kWiersze; ++j) {
            const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(kolumny[j] + s));
            agree = _mm_sub_epi8(agree, _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(c[j]))));
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(zgodne + s), agree);
    }
#else
    std::memset(zgodne, 0, sizeof zgodne);
    for (int j = 0; j < kWiersze; ++j)
        for (int s = 0; s < width; ++s) zgodne[s] += kolumny[j][s] == c[j];
#endif
    std::memcpy(wzor, c, sizeof wzor);
    zgodneAktualne = true;
}

bool Tabu::dwieRoznice(const uint8_t* c, uint64_t& sloty) const {
    if (count > kKolumny) return false;
    if (!kolumnyAktualne) {
        for (int s = 0; s < count; ++s) kolumna(s);
        kolumnyAktualne = true;
        // Counts belong to slots, and the tours may have changed slots since they were made.
        zgodneAktualne = false;
    }
    const int width = (count + 15) & ~15;
    // Without valid counts all bits are set, which forces the full count below and keeps the stale
    // wzor from being used.
    const uint64_t zmiany = zgodneAktualne ? Apart(c, wzor) : ~uint64_t{0};
    if (MoreThan<kFewChanges>(zmiany)) {
        policzZgodne(c);
    } else {
        // Only the changed positions change the counts.
        for (uint64_t rest = zmiany; rest != 0; rest &= rest - 1) {
            const int j = __builtin_ctzll(rest);
            // If position j goes from city 5 to city 9, tours with 9 there gain one agreement,
            // tours with 5 lose one, and the others keep their count.
            const uint8_t was = wzor[j], is = c[j];
#if defined(__SSE2__)
            const __m128i w = _mm_set1_epi8(static_cast<char>(was));
            const __m128i i = _mm_set1_epi8(static_cast<char>(is));
            for (int s = 0; s < width; s += 16) {
                const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(kolumny[j] + s));
                __m128i* z = reinterpret_cast<__m128i*>(zgodne + s);
                // Equal bytes compare to -1.
                *z = _mm_add_epi8(_mm_sub_epi8(*z, _mm_cmpeq_epi8(x, i)), _mm_cmpeq_epi8(x, w));
            }
#else
            for (int s = 0; s < width; ++s)
                zgodne[s] += (kolumny[j][s] == is) - (kolumny[j][s] == was);
#endif
            wzor[j] = is;
        }
    }
    // Bit s stands for slot s, so kKolumny cannot exceed 64. The mask for 3 tours is binary 111; a
    // full 64 is handled apart because shifting a 64-bit value by 64 is undefined.
    uint64_t found = 0;
#if defined(__SSE2__)
    const __m128i two = _mm_set1_epi8(kWiersze - 2);
    for (int s = 0; s < width; s += 16) {
        const __m128i z = _mm_load_si128(reinterpret_cast<const __m128i*>(zgodne + s));
        found |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(z, two)))} << s;
    }
#else
    for (int s = 0; s < width; ++s) found |= uint64_t{zgodne[s] == kWiersze - 2} << s;
#endif
    // Slots beyond the count hold stale tours.
    sloty = count == kKolumny ? found : found & ((uint64_t{1} << count) - 1);
    return true;
}

bool Tabu::jest(const Perm& p) const {
    for (int i = 0; i < count; ++i)
        if (p == (*this)[i]) return true;
    return false;
}

void Tabu::cenzuruj(OArPerm& list) const {
    // Going backwards, a removal shifts only entries already checked.
    for (size_t i = list.GetCount(); i-- > 0;)
        if (jest(list[i])) list.RemoveAt(i, 1);
}

// The caches may stay marked valid: with count at 0 no slot is reported, and dodaj refreshes each
// slot as it is filled again.
void Tabu::clear() {
    head = 0;
    count = 0;
}

void Tabu::save(wxOutputStream& out) const {
    SaveInt(out, len);
    SaveInt(out, getCount());
    for (int i = 0; i < count; ++i) (*this)[i].save(out);
}

void Tabu::save(IntWriter& out) const {
    out.putInt(len);
    out.putInt(count);
    for (int i = 0; i < count; ++i) (*this)[i].save(out);
}

void Tabu::load(wxInputStream& in) {
    clear();
    int n = 0;
    LoadInt(in, n);
    setLen(n);
    int held = 0;
    LoadInt(in, held);
    Perm scratch;
    for (int i = 0; i < held; ++i) {
        scratch.load(in);
        dodaj(scratch);
    }
}

void Tabu::load(IntReader& in) {
    clear();
    int n = 0;
    in.getInt(n);
    setLen(n);
    int held = 0;
    in.getInt(held);
    // Each tour is read straight into the slot that dodaj would copy it to.
    // A list read this way draws what a new random tour draws, as if it made
    // one to read into.
    Perm::losujNaprozno();
    // The loop writes slots without updating their columns as dodaj does, so the caches have to go
    // first.
    przestawione();
    for (int i = 0; i < held; ++i) {
        // Tours that cannot be kept are still read, so that the reader ends up past the whole
        // list.
        if (len <= 0) {
            Perm dropped(Perm::BezLosowania{});
            dropped.load(in);
            continue;
        }
        if (count < len && static_cast<size_t>(count) == slots.size())
            slots.emplace_back(Perm::BezLosowania{});
        // With len 3 and 5 tours held, they go to slots 0, 1, 2, 0, 1 and head ends at 2, the slot
        // of the third tour, now the oldest.
        const int k = count < len ? count : head;
        slots[k].loadLeniwie(in);
        if (count < len)
            ++count;
        else
            head = head + 1 < len ? head + 1 : 0;
    }
}

#pragma once

// Small payloads for the tests of the exchange: a byte builder that knows
// nothing of the code under test, well-formed payloads, and one table of
// faulty ones, each with the words its refusal must carry.

#include <wx/mstream.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/Payload.h"
#include "search/Naj.h"
#include "search/Perm.h"

// The wire bytes, written by hand: 4-byte little-endian integers.
class Raw {
public:
    Raw& Int(int v) {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((u >> shift) & 0xff);
        return *this;
    }
    Raw& Array(const wxArrayInt& a) {
        Int(static_cast<int>(a.GetCount()));
        for (size_t i = 0; i < a.GetCount(); ++i) Int(a[i]);
        return *this;
    }
    Raw& Bytes(const std::string& s) {
        bytes += s;
        return *this;
    }
    const std::string& str() const { return bytes; }
    operator std::string() const { return bytes; }

private:
    std::string bytes;
};

// The cities 1..47 rotated by shift: a different tour for every shift mod 47.
inline wxArrayInt Tour(int shift) {
    wxArrayInt t;
    for (int i = 0; i < 47; ++i) t.Add((i + shift) % 47 + 1);
    return t;
}

// capacity, and `candidates` candidates each with a tabu list of length
// tabuLen holding tabuCount tours; every tour a different one.
inline Payload SamplePayload(int capacity, int candidates, int tabuLen, int tabuCount) {
    Payload p;
    p.capacity = capacity;
    for (int i = 0; i < candidates; ++i) {
        Payload::Candidate c;
        c.tour = Tour(1 + i);
        c.tabuLen = tabuLen;
        for (int j = 0; j < tabuCount; ++j) c.tabu.push_back(Tour(10 + 5 * i + j));
        p.candidates.push_back(c);
    }
    p.best = Tour(46);
    return p;
}

inline std::string Bytes(const Payload& p) {
    wxMemoryOutputStream out;
    EncodePayload(p, out);
    std::string s(out.GetSize(), '\0');
    if (!s.empty()) out.CopyTo(&s[0], s.size());
    return s;
}

inline bool operator==(const Payload::Candidate& a, const Payload::Candidate& b) {
    return a.tour == b.tour && a.tabuLen == b.tabuLen && a.tabu == b.tabu;
}

inline bool operator==(const Payload& a, const Payload& b) {
    return a.capacity == b.capacity && a.candidates == b.candidates && a.best == b.best;
}

// The state as its records carry it.
inline Payload PayloadOf(const Naj& naj, const Perm& best) {
    Payload p;
    p.capacity = naj.getLen();
    for (int i = 0; i < naj.getCount(); ++i) {
        Payload::Candidate c;
        c.tour = naj[i].perm.getCities();
        c.tabuLen = naj[i].tabu.getLen();
        for (int j = 0; j < naj[i].tabu.getCount(); ++j)
            c.tabu.push_back(naj[i].tabu[j].getCities());
        p.candidates.push_back(c);
    }
    p.best = best.getCities();
    return p;
}

// The payload as an elite list holds it: candidates by cost, cheapest first
// and equal costs in arrival order, cut to the capacity. Costs from the matrix.
inline Payload AsHeld(Payload p) {
    std::stable_sort(p.candidates.begin(), p.candidates.end(),
                     [](const Payload::Candidate& a, const Payload::Candidate& b) {
                         return Perm(a.tour).getCel() < Perm(b.tour).getCel();
                     });
    if (p.candidates.size() > static_cast<size_t>(p.capacity)) p.candidates.resize(p.capacity);
    return p;
}

// The rand() value that follows n draws after seeding with seed. Reseeds.
inline int DrawAfter(unsigned seed, int n) {
    std::srand(seed);
    for (int i = 0; i < n; ++i) std::rand();
    return std::rand();
}

struct MalformedPayload {
    const char* what;
    std::string bytes;
    const char* error;  // what the refusal says
};

// Every way a reply can be wrong that the worker must refuse whole.
inline std::vector<MalformedPayload> MalformedPayloads() {
    const Payload good = SamplePayload(4, 2, 3, 2);
    const std::string whole = Bytes(good);
    auto edited = [&good](void (*edit)(Payload&)) {
        Payload p = good;
        edit(p);
        return Bytes(p);
    };
    const size_t tourBytes = 4 + 47 * 4;
    const size_t firstTabuTour = 8 + tourBytes + 8;
    wxArrayInt tooShort = Tour(0);
    tooShort.RemoveAt(46);
    return {
        {"no bytes at all", "", "elite capacity: the payload ends"},
        {"cut inside the capacity", whole.substr(0, 3), "elite capacity: the payload ends"},
        {"cut inside the first tour", whole.substr(0, 8 + 4 + 10),
         "candidate 1 tour: the payload ends"},
        {"cut inside a tabu tour", whole.substr(0, firstTabuTour + 7),
         "candidate 1 tabu tour 1: the payload ends"},
        {"cut inside the best tour", whole.substr(0, whole.size() - 1),
         "best tour: the payload ends"},
        {"no best tour", whole.substr(0, whole.size() - tourBytes), "best tour: the payload ends"},
        {"one byte left over", whole + '\0', "1 bytes follow the best tour"},
        {"a whole tour left over", Raw().Bytes(whole).Array(Tour(3)),
         "192 bytes follow the best tour"},
        {"negative capacity", edited([](Payload& p) { p.capacity = -1; }),
         "elite capacity: -1 is outside 0..1000000"},
        {"capacity above the limit", edited([](Payload& p) { p.capacity = 1000001; }),
         "elite capacity: 1000001 is outside 0..1000000"},
        {"negative candidate count", Raw().Int(4).Int(-1).Array(Tour(0)),
         "candidate count: -1 is outside"},
        {"candidate count above the limit", Raw().Int(4).Int(1000001).Array(Tour(0)),
         "candidate count: 1000001 is outside"},
        {"more candidates claimed than sent",
         Raw().Int(4).Int(1000000).Array(Tour(0)).Int(0).Int(0),
         "candidate 2 tour: the payload ends"},
        {"negative tabu length", edited([](Payload& p) { p.candidates[1].tabuLen = -2; }),
         "candidate 2 tabu length: -2 is outside"},
        {"tabu length above the limit",
         edited([](Payload& p) { p.candidates[0].tabuLen = 2000000000; }),
         "candidate 1 tabu length: 2000000000 is outside"},
        {"negative tabu count", Raw().Int(4).Int(1).Array(Tour(0)).Int(3).Int(-1).Array(Tour(1)),
         "candidate 1 tabu count: -1 is outside"},
        {"tabu count above the limit",
         Raw().Int(4).Int(1).Array(Tour(0)).Int(3).Int(1000001).Array(Tour(1)),
         "candidate 1 tabu count: 1000001 is outside"},
        {"tour of 46 entries", Raw().Int(4).Int(0).Array(tooShort),
         "best tour: 46 entries, not 47"},
        {"tour of 48 entries", edited([](Payload& p) { p.candidates[0].tour.Add(1); }),
         "candidate 1 tour: 48 entries, not 47"},
        {"tour of no entries", Raw().Int(4).Int(0).Int(0), "best tour: 0 entries, not 47"},
        {"tour claiming a million entries", Raw().Int(4).Int(0).Int(1000000).Int(1).Int(2),
         "best tour: 1000000 entries, not 47"},
        {"tour with a negative count", Raw().Int(4).Int(0).Int(-47), "best tour: -47 entries"},
        {"city 0 in a tour", edited([](Payload& p) { p.best[0] = 0; }),
         "best tour: entry 0 is 0, not a city from 1 to 47"},
        {"city 48 in a tabu tour", edited([](Payload& p) { p.candidates[1].tabu[1][5] = 48; }),
         "candidate 2 tabu tour 2: entry 5 is 48, not a city from 1 to 47"},
        {"negative city", edited([](Payload& p) { p.candidates[0].tour[46] = -3; }),
         "candidate 1 tour: entry 46 is -3"},
        {"a city twice", edited([](Payload& p) { p.best[9] = p.best[3]; }),
         "best tour: city 3 appears twice"},
    };
}

#pragma once

#include <wx/arrstr.h>
#include <wx/dynarray.h>
#include <wx/string.h>

#include <cstdint>
#include <cstring>

class wxInputStream;
class wxOutputStream;
class IntReader;
class IntWriter;
class Perm;

// An ordered list owning its tours: Add copies in, RemoveAt and Empty delete.
WX_DECLARE_OBJARRAY(Perm, OArPerm);

// One closed tour from city 0 through cities 1..N-1 and back, with its cost;
// N is the installed matrix's size, Cities(). A value: copies are deep and
// take the cost over without recomputing it.
//
// At 48 cities a tour also keeps its sequence as bytes, which the tuned step
// compares 16 positions at a time; at any other size only the cities are kept.
class Perm {
public:
    // The sizes of the tuned path at 48 cities.
    static constexpr int kLength = 47;      // cities in the visiting order
    static constexpr int kNeighbours = 46;  // adjacent swaps 0/1 .. 45/46
    static constexpr int kBytes = 48;       // the sequence as bytes, a zero byte last

    // Cities in a tour of the installed matrix (Cities() - 1), and its
    // neighbours (one fewer).
    static int length();
    static int neighbours() { return length() - 1; }

    // Whether tours of 47 cities keep their bytes, and so whether the step
    // takes its tuned path at 48 cities. On unless a test turns it off to
    // hold the general path to the tuned one; switch it only while no tour
    // exists.
    static bool szybka48() { return sciezka48; }
    static void ustawSzybka48(bool on) { sciezka48 = on; }

    // A new random tour; draws exactly N - 1 values from Random.
    Perm();
    // The tour with this visiting order (no draws). The entries must be a
    // permutation of 1..N-1.
    explicit Perm(const wxArrayInt& order);
    // The order 1..N-1, made without draws: storage to load a record into.
    struct BezLosowania {};
    explicit Perm(BezLosowania);
    // Draws what a new random tour draws (N - 1 values) and builds none: a
    // tour made only to be loaded over still draws.
    static void losujNaprozno();
    Perm(const Perm& other) = default;
    // Copies the sequence as bytes, in the storage the tour already has: no
    // allocation, and a quarter of the copying, between tours of 47 cities.
    // Inline: a step copies a tour into its tabu list.
    Perm& operator=(const Perm& other) {
        if (this == &other) return *this;
        if (other.zwykla())
            tylkoBajty = true;  // the cities follow when asked for
        else
            przepiszMiasta(other);
        cel = other.cel;
        kosztNieznany = other.kosztNieznany;
        std::memcpy(bytes, other.bytes, sizeof bytes);
        parzystosc = other.parzystosc;
        return *this;
    }

    void xch(int i, int j);
    // The running sum over the N edges, depot edge first, one addition at a
    // time in tour order: the same sequence always gives the same bits.
    void updateCel();
    double getCel() const {
        if (kosztNieznany) policzKoszt();
        return cel;
    }
    const wxArrayInt& getCities() const {
        if (tylkoBajty) odtworzMiasta();
        return cities;
    }
    // The sequence one byte a city, and a zero byte: tours compared 16
    // positions at a time. Only a tour of 47 cities on the tuned path.
    const uint8_t* getBytes() const { return bytes; }
    // The permutation's parity: 0 even, 1 odd. A swap of two positions flips
    // it, so a tour and its neighbours never share it.
    int parity() const { return parzystosc <= 1 ? parzystosc : parityFromCities(); }

    // The move: swaps positions a and a + 1 (a in 0..N-3) and recomputes the
    // whole cost (not by difference, which would change the bits).
    void zamien(int a);
    // The move when the new cost is known already: cel must be what
    // updateCel gives the new sequence, bit for bit.
    void zamien(int a, double cel);
    Perm otoczenie(int a) const;
    OArPerm otoczenie() const;

    // Equal sequences; costs more than 0.1 apart settle it without a look at
    // the sequences.
    bool operator==(const Perm& other) const;
    bool operator<(const Perm& other) const { return getCel() < other.getCel(); }

    // Appends the cost formatted with "%.0f" to s.
    wxString& print(wxString& s) const;

    void save(wxOutputStream& out) const;
    void save(IntWriter& out) const;
    // Reads a tour record; the cost is recomputed. Received records must be
    // checked before they reach here: the cost reads the matrix at every entry.
    void load(wxInputStream& in);
    void load(IntReader& in);
    // The same, the cost worked out only when first asked for: a tabu list
    // read from a reply holds dozens of tours whose costs the search never
    // asks for. The matrix must not change in between.
    void loadLeniwie(IntReader& in);

private:
    // The cities 1..N-1 in order.
    void wPorzadku();
    void losuj();
    // After cities changed other than by xch.
    void copyToBytes();
    // The cities again from the bytes, after a copy left them behind.
    void odtworzMiasta() const;
    // The cities of a sequence whose bytes do not say it all.
    void przepiszMiasta(const Perm& other);
    // The sequence has 47 cities, whose bytes say it all (tuned path only).
    bool zwykla() const { return sciezka48 && (tylkoBajty || cities.GetCount() == kLength); }
    int parityFromCities() const;

    // N - 1 city numbers, each of 1..N-1 once; behind the bytes while tylkoBajty.
    // Tabu lists copy a tour every search step and read its cities only when
    // they are reported, so a copy takes the bytes alone.
    mutable wxArrayInt cities;
    // The running sum (see updateCel) into cel.
    void policzKoszt() const;
    // Reads the record into the sequence; the cost is left as it was.
    void wczytaj(IntReader& in);

    mutable double cel;          // cost of the closed tour given by cities
    mutable bool kosztNieznany;  // cel is still to be worked out
    uint8_t bytes[kBytes];
    mutable bool tylkoBajty;  // the bytes hold the sequence, cities do not yet
    // The parity in bit 0, known when the value is 0 or 1 (2 or 3: not yet
    // worked out); a swap flips bit 0 either way.
    mutable uint8_t parzystosc;

    static inline bool sciezka48 = true;  // see szybka48
};

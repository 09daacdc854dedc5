#include "exchange/Payload.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "exchange/Encoding.h"
#include "problem/Odleglosc.h"

namespace {

// Marks of the cities one check has seen. A new check takes a new stamp
// rather than clearing the marks, so checking a tour of a thousand cities
// costs a thousand looks, not two thousand. One set per thread: the
// coordinator checks on more than one.
class SeenCities {
public:
    // Starts a check of tours whose cities are 1..last.
    void begin(int last) {
        const size_t need = static_cast<size_t>(last) + 1;
        if (marks.size() < need) marks.resize(need, 0);
        if (++stamp == 0) {  // the stamps went round: old marks could match again
            std::fill(marks.begin(), marks.end(), 0u);
            stamp = 1;
        }
    }
    // False when city was seen before in this check; city must lie in 1..last.
    bool mark(int city) {
        uint32_t& m = marks[static_cast<size_t>(city)];
        if (m == stamp) return false;
        m = stamp;
        return true;
    }

private:
    std::vector<uint32_t> marks;
    uint32_t stamp = 0;
};

thread_local SeenCities seen;

// True when the n entries given by entry(0..n-1) are the cities 1..n, each
// once: the usual case, at a glance. Up to 63 cities (48 among them) one word
// holds a bit per city: entries less one, or-ed together, stay below 64 only
// when each does, and then n of them set the n lowest bits only when each
// stands once.
template <class Entry>
inline bool EachCityOnceInWord(Entry entry, int n) {
    uint32_t above = 0;
    uint64_t bits = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t index = static_cast<uint32_t>(entry(i)) - 1u;
        above |= index;
        bits |= uint64_t{1} << (index & 63);
    }
    return above < 64 && bits == (uint64_t{1} << n) - 1;
}

template <class Entry>
bool EachCityOnceMarked(Entry entry, int n) {
    seen.begin(n);
    for (int i = 0; i < n; ++i) {
        const int city = entry(i);
        if (city < 1 || city > n || !seen.mark(city)) return false;
    }
    return true;
}

template <class Entry>
inline bool EachCityOnce(Entry entry, int n) {
    return n < 64 ? EachCityOnceInWord(entry, n) : EachCityOnceMarked(entry, n);
}

// The entries of a tour of att48 and the other 48-city instances.
constexpr int kTourAt48 = 47;

// The cities a tour visits at the installed size: 1..Cities()-1.
int CitiesInTour() { return Cities() - 1; }

// True when tour holds each of the cities 1..n once (n = Cities() - 1);
// otherwise what says why.
bool CheckEntries(const int* tour, size_t count, wxString& what) {
    const int n = CitiesInTour();
    if (count == static_cast<size_t>(n) && EachCityOnce([tour](int i) { return tour[i]; }, n))
        return true;
    if (count != static_cast<size_t>(n)) {
        what = wxString::Format("%zu entries, not %d", count, n);
        return false;
    }
    seen.begin(n);
    for (size_t i = 0; i < count; ++i) {
        const int city = tour[i];
        if (city < 1 || city > n) {
            what = wxString::Format("entry %zu is %d, not a city from 1 to %d", i, city, n);
            return false;
        }
        if (!seen.mark(city)) {
            what = wxString::Format("city %d appears twice", city);
            return false;
        }
    }
    return true;
}

}  // namespace

bool CheckTour(const wxArrayInt& tour, wxString& what) {
    return CheckEntries(tour.begin(), tour.GetCount(), what);
}

namespace {

// Where in a payload a record stands, put in words only when it is at fault.
struct Where {
    const char* item;   // "tour", "tabu length", ...
    int candidate = 0;  // counted from 1; 0 outside the candidates
    int tabuTour = 0;   // counted from 1; 0 outside a tabu list

    wxString describe() const {
        wxString s;
        if (candidate > 0) s << "candidate " << candidate << ' ';
        if (tabuTour > 0)
            s << "tabu tour " << tabuTour;
        else
            s << item;
        return s;
    }
};

// Reads the records of one payload, stopping at the first fault with a line
// saying what and where. It reads the bytes in place: the coordinator decodes
// every report, thousands a second, and a stream call per integer would cost
// more than the rest of its work on a report.
//
// kFixed is the tour's length when the compiler may take it as a constant
// (att48's reports come thousands a second, and loops of a known count are
// laid out in full), 0 when it is read from the installed matrix.
template <int kFixed>
class Decoder {
public:
    Decoder(const char* bytes, size_t len, wxString& error)
        : bytes(reinterpret_cast<const unsigned char*>(bytes)),
          size(len),
          tourLength(kFixed > 0 ? kFixed : CitiesInTour()),
          error(error) {}

    // Without out, the payload is only checked, and nothing is allocated.
    bool payload(Payload* out) {
        int capacity = 0;
        if (!count({"elite capacity"}, capacity)) return false;
        if (out != nullptr) out->capacity = capacity;
        int n = 0;
        if (!count({"candidate count"}, n)) return false;
        for (int i = 1; i <= n; ++i) {
            Payload::Candidate c;
            if (!tour({"tour", i}, out != nullptr ? &c.tour : nullptr)) return false;
            if (!count({"tabu length", i}, c.tabuLen)) return false;
            int held = 0;
            if (!count({"tabu count", i}, held)) return false;
            for (int j = 1; j <= held; ++j) {
                wxArrayInt* kept = nullptr;
                if (out != nullptr) {
                    c.tabu.emplace_back();
                    kept = &c.tabu.back();
                }
                if (!tour({"tour", i, j}, kept)) return false;
            }
            if (out != nullptr) out->candidates.push_back(std::move(c));
        }
        if (!tour({"best tour"}, out != nullptr ? &out->best : nullptr)) return false;
        const size_t rest = size - at;
        if (rest != 0) return fail(wxString::Format("%zu bytes follow the best tour", rest));
        return true;
    }

private:
    bool integer(const Where& where, int& value) {
        if (size - at >= kIntBytes) {
            value = IntFromBytes(bytes + at);
            at += kIntBytes;
            return true;
        }
        return ends(where);
    }

    bool ends(const Where& where) {
        return fail(
            wxString::Format("%s: the payload ends after %zu bytes", where.describe(), size));
    }

    bool count(const Where& where, int& value) {
        if (!integer(where, value)) return false;
        if (value >= 0 && value <= kMostInRecord) return true;
        return outside(where, value);
    }

    bool outside(const Where& where, int value) {
        return fail(
            wxString::Format("%s: %d is outside 0..%d", where.describe(), value, kMostInRecord));
    }

    // The count is checked before any entry is read, so a wrong claim costs
    // nothing beyond the bytes that came with it.
    bool tour(const Where& where, wxArrayInt* cities) {
        const int n = kFixed > 0 ? kFixed : tourLength;
        const size_t tourBytes = static_cast<size_t>(n) * kIntBytes;
        int claimed = 0;
        if (!integer(where, claimed)) return false;
        if (claimed != n)
            return fail(wxString::Format("%s: %d entries, not %d", where.describe(), claimed, n));
        const unsigned char* p = bytes + at;
        if (size - at >= tourBytes && usual(p, n, cities)) {
            at += tourBytes;
            return true;
        }
        // Something is wrong, or the bytes run short: read as they come, for
        // the line that says what.
        read.resize(static_cast<size_t>(n));
        if (size - at >= tourBytes) {
            for (int i = 0; i < n; ++i) read[i] = IntFromBytes(p + i * kIntBytes);
            at += tourBytes;
        } else {
            for (int i = 0; i < n; ++i)
                if (!integer(where, read[i])) return false;
        }
        wxString what;
        if (!CheckEntries(read.data(), read.size(), what))
            return fail(where.describe() + ": " + what);
        if (cities != nullptr) cities->assign(read.begin(), read.end());
        return true;
    }

    // The usual tour, read in place: n entries at p, each city once, kept in
    // cities when given.
    static bool usual(const unsigned char* p, int runtimeN, wxArrayInt* cities) {
        const int n = kFixed > 0 ? kFixed : runtimeN;
        if (!EachCityOnce([p](int i) { return IntFromBytes(p + i * kIntBytes); }, n)) return false;
        if (cities != nullptr) {
            cities->Empty();
            cities->SetCount(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) (*cities)[i] = IntFromBytes(p + i * kIntBytes);
        }
        return true;
    }

    bool fail(const wxString& what) {
        error = what;
        return false;
    }

    const unsigned char* bytes;
    size_t size;
    size_t at = 0;          // bytes read so far
    int tourLength;         // entries in every tour: the installed size less the depot
    std::vector<int> read;  // a faulty tour's entries, for the line that says what
    wxString& error;
};

void SaveTour(IntWriter& out, const wxArrayInt& tour) {
    out.putArray(tour.begin(), static_cast<int>(tour.GetCount()));
}

}  // namespace

bool IsTour(const wxArrayInt& tour) {
    wxString what;
    return CheckTour(tour, what);
}

namespace {

template <int kFixed>
bool Decode(const char* bytes, size_t len, Payload* out, wxString& error) {
    static const char kNoBytes[1] = {0};
    Decoder<kFixed> decoder(bytes != nullptr ? bytes : kNoBytes, bytes != nullptr ? len : 0, error);
    return decoder.payload(out);
}

bool Decode(const char* bytes, size_t len, Payload* out, wxString& error) {
    return CitiesInTour() == kTourAt48 ? Decode<kTourAt48>(bytes, len, out, error)
                                       : Decode<0>(bytes, len, out, error);
}

}  // namespace

bool DecodePayload(const char* bytes, size_t len, Payload& out, wxString& error) {
    out = Payload();
    return Decode(bytes, len, &out, error);
}

bool CheckPayload(const char* bytes, size_t len, wxString& error) {
    return Decode(bytes, len, nullptr, error);
}

void EncodePayload(const Payload& payload, wxOutputStream& out) {
    // Gathered first and written in one piece: a memory stream grows by exactly what each write
    // needs, so a reply of a thousand cities written four bytes at a time would be copied over
    // and over as it grows.
    IntWriter bytes;
    bytes.putInt(payload.capacity);
    bytes.putInt(static_cast<int>(payload.candidates.size()));
    for (const Payload::Candidate& c : payload.candidates) {
        SaveTour(bytes, c.tour);
        bytes.putInt(c.tabuLen);
        bytes.putInt(static_cast<int>(c.tabu.size()));
        for (const wxArrayInt& t : c.tabu) SaveTour(bytes, t);
    }
    SaveTour(bytes, payload.best);
    bytes.writeTo(out);
}

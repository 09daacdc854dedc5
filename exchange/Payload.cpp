#include "exchange/Payload.h"

#include <cstdint>

#include "exchange/Encoding.h"
#include "problem/Odleglosc.h"

namespace {

// True when tour holds each of the cities 1..47 once; otherwise what says why.
bool CheckEntries(const int* tour, size_t count, wxString& what) {
    if (count == kTourLength) {
        // The usual case at a glance: every entry in 1..47 and none missing.
        uint64_t seen = 0;
        bool outside = false;
        for (size_t i = 0; i < count; ++i) {
            const unsigned index = static_cast<unsigned>(tour[i]) - 1u;
            outside |= index >= static_cast<unsigned>(kTourLength);
            seen |= uint64_t{1} << (index & 63);
        }
        if (!outside && seen == (uint64_t{1} << kTourLength) - 1) return true;
    }
    if (count != kTourLength) {
        what = wxString::Format("%zu entries, not %d", count, kTourLength);
        return false;
    }
    bool seen[kTourLength + 1] = {};
    for (size_t i = 0; i < count; ++i) {
        const int city = tour[i];
        if (city < 1 || city > kTourLength) {
            what =
                wxString::Format("entry %zu is %d, not a city from 1 to %d", i, city, kTourLength);
            return false;
        }
        if (seen[city]) {
            what = wxString::Format("city %d appears twice", city);
            return false;
        }
        seen[city] = true;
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

// Every one of the 47 entries at p in 1..47, none missing: the usual case at
// a glance, straight from the bytes. Entries less one, or-ed together, stay
// below 64 only when each does; then 47 of them mark positions 0..46 all
// only when each stands once.
bool Usual(const unsigned char* p) {
    uint32_t above = 0;
    uint64_t seen = 0;
    for (int i = 0; i < kTourLength; ++i) {
        const uint32_t index = static_cast<uint32_t>(IntFromBytes(p + i * kIntBytes)) - 1u;
        above |= index;
        seen |= uint64_t{1} << (index & 63);
    }
    return above < 64 && seen == (uint64_t{1} << kTourLength) - 1;
}

// Reads the records of one payload, stopping at the first fault with a line
// saying what and where. It reads the bytes in place: the coordinator decodes
// every report, thousands a second, and a stream call per integer would cost
// more than the rest of its work on a report.
class Decoder {
public:
    Decoder(const char* bytes, size_t len, wxString& error)
        : bytes(reinterpret_cast<const unsigned char*>(bytes)), size(len), error(error) {}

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
        int n = 0;
        if (!integer(where, n)) return false;
        if (n != kTourLength)
            return fail(
                wxString::Format("%s: %d entries, not %d", where.describe(), n, kTourLength));
        if (size - at >= kTourLength * kIntBytes && Usual(bytes + at)) {
            if (cities != nullptr) {
                cities->Empty();
                cities->SetCount(kTourLength);
                for (int i = 0; i < kTourLength; ++i)
                    (*cities)[i] = IntFromBytes(bytes + at + i * kIntBytes);
            }
            at += kTourLength * kIntBytes;
            return true;
        }
        // Something is wrong, or the bytes run short: read as they come, for
        // the line that says what.
        int read[kTourLength];
        if (size - at >= kTourLength * kIntBytes) {
            for (int i = 0; i < kTourLength; ++i)
                read[i] = IntFromBytes(bytes + at + i * kIntBytes);
            at += kTourLength * kIntBytes;
        } else {
            for (int i = 0; i < kTourLength; ++i)
                if (!integer(where, read[i])) return false;
        }
        wxString what;
        if (!CheckEntries(read, kTourLength, what)) return fail(where.describe() + ": " + what);
        if (cities != nullptr) cities->assign(read, read + kTourLength);
        return true;
    }

    bool fail(const wxString& what) {
        error = what;
        return false;
    }

    const unsigned char* bytes;
    size_t size;
    size_t at = 0;  // bytes read so far
    wxString& error;
};

void SaveTour(wxOutputStream& out, const wxArrayInt& tour) { SaveArInt(out, tour, 0, -1); }

}  // namespace

bool IsTour(const wxArrayInt& tour) {
    wxString what;
    return CheckTour(tour, what);
}

bool DecodePayload(const char* bytes, size_t len, Payload& out, wxString& error) {
    static const char kNoBytes[1] = {0};
    out = Payload();
    Decoder decoder(bytes != nullptr ? bytes : kNoBytes, bytes != nullptr ? len : 0, error);
    return decoder.payload(&out);
}

bool CheckPayload(const char* bytes, size_t len, wxString& error) {
    static const char kNoBytes[1] = {0};
    Decoder decoder(bytes != nullptr ? bytes : kNoBytes, bytes != nullptr ? len : 0, error);
    return decoder.payload(nullptr);
}

void EncodePayload(const Payload& payload, wxOutputStream& out) {
    SaveInt(out, payload.capacity);
    SaveInt(out, static_cast<int>(payload.candidates.size()));
    for (const Payload::Candidate& c : payload.candidates) {
        SaveTour(out, c.tour);
        SaveInt(out, c.tabuLen);
        SaveInt(out, static_cast<int>(c.tabu.size()));
        for (const wxArrayInt& t : c.tabu) SaveTour(out, t);
    }
    SaveTour(out, payload.best);
}

/*
 * Moves integers between wx streams and the fixed little-endian layout; arrays go through the
 * single-integer routines, so both share one format.
 */
#include "exchange/Encoding.h"

#include <wx/stream.h>

#include <cstdint>

void SaveInt(wxOutputStream& out, int value) {
    const uint32_t u = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
        static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    out.Write(bytes, sizeof bytes);
}

bool LoadInt(wxInputStream& in, int& value) {
    unsigned char bytes[kIntBytes];
    in.Read(bytes, sizeof bytes);
    // A short read leaves value untouched, but the bytes it got are already consumed.
    if (in.LastRead() != sizeof bytes) return false;
    value = IntFromBytes(bytes);
    return true;
}

void SaveArInt(wxOutputStream& out, const wxArrayInt& a, int first, int count) {
    const int size = static_cast<int>(a.GetCount());
    if (first < 0) first = 0;
    if (first > size) first = size;
    // With 10 entries, first 8 and count 5 become count 2, so the count written matches the
    // entries that follow.
    if (count < 0 || count > size - first) count = size - first;
    SaveInt(out, count);
    for (int i = first; i < first + count; ++i) SaveInt(out, a[i]);
}

bool LoadArInt(wxInputStream& in, wxArrayInt& a) {
    int count = 0;
    if (!LoadInt(in, count)) return false;
    for (int i = 0; i < count; ++i) {
        int value = 0;
        // Entries added before a failed read stay in a.
        if (!LoadInt(in, value)) return false;
        a.Add(value);
    }
    return true;
}

void IntWriter::writeTo(wxOutputStream& out) const { out.Write(bytes.data(), used); }

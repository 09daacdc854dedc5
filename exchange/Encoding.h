#pragma once

#include <wx/dynarray.h>

#include <algorithm>
#include <cstdint>
#include <vector>

class wxInputStream;
class wxOutputStream;

// The integer encoding of every record exchanged between tasks:
//   integer: 4 bytes, little-endian, two's complement;
//   integer array: an integer count, then that many integers.
// The readers return false when the bytes ran out before the item was whole;
// a value not read whole is left as it was.

constexpr size_t kIntBytes = 4;

// The integer stored in the kIntBytes bytes at p.
inline int IntFromBytes(const unsigned char* p) {
    const uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int>(u);
}

void SaveInt(wxOutputStream& out, int value);
bool LoadInt(wxInputStream& in, int& value);

// Writes count entries of a from first on; count -1 means to the end.
void SaveArInt(wxOutputStream& out, const wxArrayInt& a, int first = 0, int count = -1);
// Appends the entries read to a. Storage grows with the entries actually
// read, never with the count claimed.
bool LoadArInt(wxInputStream& in, wxArrayInt& a);

// Items appended to a byte buffer in the encoding above, for a whole record
// to be written to a stream in one call rather than a call per integer. The
// buffer's storage is kept from one record to the next.
class IntWriter {
public:
    void clear() { used = 0; }
    void putInt(int value) {
        reserve(kIntBytes);
        Put(bytes.data() + used, value);
        used += kIntBytes;
    }
    // An integer array: the count, then the entries. Written through a
    // pointer of its own: the byte stores could otherwise change the buffer's
    // own fields for all the compiler knows, which it would read again after
    // every one.
    void putArray(const int* values, int count) {
        const size_t n = kIntBytes * (static_cast<size_t>(std::max(count, 0)) + 1);
        reserve(n);
        unsigned char* p = bytes.data() + used;
        Put(p, count);
        for (int i = 0; i < count; ++i)
            Put(p + kIntBytes * (static_cast<size_t>(i) + 1), values[i]);
        used += n;
    }
    const char* data() const { return reinterpret_cast<const char*>(bytes.data()); }
    size_t size() const { return used; }
    // The bytes written so far, in one Write.
    void writeTo(wxOutputStream& out) const;

private:
    void reserve(size_t n) {
        if (bytes.size() - used < n) bytes.resize(std::max(2 * bytes.size(), used + n));
    }
    static void Put(unsigned char* p, int value) {
        const uint32_t u = static_cast<uint32_t>(value);
        p[0] = static_cast<unsigned char>(u);
        p[1] = static_cast<unsigned char>(u >> 8);
        p[2] = static_cast<unsigned char>(u >> 16);
        p[3] = static_cast<unsigned char>(u >> 24);
    }

    std::vector<unsigned char> bytes;
    size_t used = 0;
};

// Items read in place from bytes in the encoding above. A reader at the end
// reads nothing and leaves the value as it was, as LoadInt does.
class IntReader {
public:
    IntReader(const char* bytes, size_t len)
        : at(reinterpret_cast<const unsigned char*>(bytes)),
          end(at + (bytes != nullptr ? len : 0)) {}
    bool getInt(int& value) {
        if (static_cast<size_t>(end - at) < kIntBytes) return false;
        value = IntFromBytes(at);
        at += kIntBytes;
        return true;
    }
    // n integers into values, when that many are left; else nothing is read.
    bool getInts(int* values, size_t n) {
        if (left() / kIntBytes < n) return false;
        for (size_t i = 0; i < n; ++i) values[i] = IntFromBytes(at + i * kIntBytes);
        at += n * kIntBytes;
        return true;
    }
    size_t left() const { return static_cast<size_t>(end - at); }

private:
    const unsigned char* at;
    const unsigned char* end;
};

#pragma once

#include <wx/dynarray.h>

class wxInputStream;
class wxOutputStream;

// The integer encoding of every record exchanged between tasks:
//   integer: 4 bytes, little-endian, two's complement;
//   integer array: an integer count, then that many integers.
// The readers return false when the bytes ran out before the item was whole;
// a value not read whole is left as it was.

constexpr size_t kIntBytes = 4;

// The integer stored in the kIntBytes bytes at p.
int IntFromBytes(const unsigned char* p);

void SaveInt(wxOutputStream& out, int value);
bool LoadInt(wxInputStream& in, int& value);

// Writes count entries of a from first on; count -1 means to the end.
void SaveArInt(wxOutputStream& out, const wxArrayInt& a, int first = 0, int count = -1);
// Appends the entries read to a. Storage grows with the entries actually
// read, never with the count claimed.
bool LoadArInt(wxInputStream& in, wxArrayInt& a);

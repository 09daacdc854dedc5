#pragma once

#include <cstddef>
#include <string>

#include "flight/ReplyParts.h"

namespace coordinator {

// The replies of a flight record, each stored as its difference from the one
// before, in whichever of two forms is shorter:
//   'P' u32 length, u32 prefix, u32 suffix, u32 n, n bytes: the last reply's
//       first prefix bytes, the n bytes, its last suffix bytes (a change in
//       one stretch of bytes: the best tour alone, say);
//   'Q' u32 length, u32 n, n bytes: the parts (ReplyParts.h), each tour the
//       same as one already there, a few entries changed from one, or whole
//       (one candidate more, which shifts every later byte but no tour).
// The writer and the reader each keep one chain; both hold only the last
// reply, as bytes and as parts.
class ReplyChain {
public:
    // Appends the fields of the record of the next reply (after its kind) to
    // fields, and takes that reply as the last; gives the kind.
    char Store(const char* bytes, std::size_t length, std::string& fields);
    // Takes the next reply from a record's kind and fields; false when they
    // do not fit the last reply (the chain is then unspecified).
    bool Take(char kind, const char* fields, std::size_t n);
    // The last reply's bytes.
    const std::string& Bytes() const { return bytes_; }
    // Back to the start: no reply before the next.
    void Clear();

private:
    // Makes bytes_ the last reply, its parts in parts_ when it has them.
    void Split();

    std::string bytes_;
    ReplyParts parts_;  // bytes_ taken apart; empty when they are not records
    ReplyParts next_;   // the next reply's parts while it is stored or taken
    std::string body_;  // the next reply's 'Q' fields while it is stored
};

}  // namespace coordinator

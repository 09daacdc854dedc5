/*
 * Codes each reply as a difference from the one before and rebuilds it from that difference. Store
 * tries a byte form and a parts form and keeps the shorter; Take checks the fields against the
 * last reply before using them. Both leave bytes_ and parts_ describing the reply just handled, so
 * records must be taken in the order they were stored, from the same start.
 */
#include "flight/ReplyChain.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace coordinator {

namespace {

// Writes the lowest byte first, whatever the machine's own order: 513 becomes 1, 2, 0, 0.
void Put32(std::string& out, std::size_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const char b[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 24)};
    out.append(b, 4);
}

// Starts at the highest byte, p[3], and shifts down to p[0]. With fewer than 4 bytes left it fails
// and leaves p in place.
bool Get32(const char*& p, const char* end, std::size_t& v) {
    if (end - p < 4) return false;
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = u << 8 | static_cast<unsigned char>(p[i]);
    v = u;
    p += 4;
    return true;
}

// Bytes a and b share from their start (forward) or end (backward), of the
// first n; compared a block at a time, for replies of hundreds of kilobytes.
std::size_t Shared(const char* a, const char* b, std::size_t n, bool forward) {
    constexpr std::size_t kBlock = 256;
    std::size_t done = 0;
    // A block that differs ends this loop, and the byte loops below find the exact spot in it:
    // with the first difference at 300, done is 256 here and 300 at the end.
    while (n - done >= kBlock) {
        const std::size_t at = forward ? done : n - done - kBlock;
        if (std::memcmp(a + at, b + at, kBlock) != 0) break;
        done += kBlock;
    }
    if (forward)
        while (done < n && a[done] == b[done]) ++done;
    else
        while (done < n && a[n - 1 - done] == b[n - 1 - done]) ++done;
    return done;
}

}  // namespace

void ReplyChain::Clear() {
    bytes_.clear();
    parts_.clear();
}

// A failed split can leave some parts filled in, hence the clearing.
void ReplyChain::Split() {
    if (!SplitReply(bytes_.data(), bytes_.size(), parts_)) parts_.clear();
}

char ReplyChain::Store(const char* bytes, std::size_t length, std::string& fields) {
    const std::size_t common = std::min(length, bytes_.size());
    const std::size_t prefix = Shared(bytes, bytes_.data(), common, true);
    // The ends, aligned: the last byte of each at the same place.
    const std::size_t suffix =
        Shared(bytes + length - (common - prefix),
               bytes_.data() + bytes_.size() - (common - prefix), common - prefix, false);
    // The suffix was sought only in what the prefix left, so the two cannot overlap. From
    // "abcXdef" to "abcYYdef" both are 3 and the middle is 8 - 3 - 3 = 2 bytes.
    const std::size_t middle = length - prefix - suffix;

    body_.clear();
    const bool parted = SplitReply(bytes, length, next_);
    if (parted) DiffReply(parts_, next_, body_);
    // Compares whole field sizes: 'Q' has two numbers (8 bytes) before its body, 'P' four (16). A
    // tie goes to 'P'.
    if (parted && body_.size() + 8 < middle + 16) {
        Put32(fields, length);
        Put32(fields, body_.size());
        fields += body_;
        bytes_.assign(bytes, length);
        std::swap(parts_, next_);
        return 'Q';
    }
    Put32(fields, length);
    Put32(fields, prefix);
    Put32(fields, suffix);
    Put32(fields, middle);
    fields.append(bytes + prefix, middle);
    bytes_.assign(bytes, length);
    if (parted)
        std::swap(parts_, next_);
    else
        parts_.clear();
    return 'P';
}

bool ReplyChain::Take(char kind, const char* fields, std::size_t n) {
    const char* p = fields;
    const char* end = fields + n;
    std::size_t length = 0, size = 0;
    if (kind == 'Q') {
        if (!Get32(p, end, length) || !Get32(p, end, size) ||
            size != static_cast<std::size_t>(end - p) || !PatchReply(parts_, p, size, next_))
            return false;
        std::swap(parts_, next_);
        JoinReply(parts_, bytes_);
        // parts_ and bytes_ are already replaced at this point, so after a false the chain needs
        // Clear.
        return bytes_.size() == length;
    }
    std::size_t prefix = 0, suffix = 0;
    if (kind != 'P' || !Get32(p, end, length) || !Get32(p, end, prefix) || !Get32(p, end, suffix) ||
        !Get32(p, end, size) || size != static_cast<std::size_t>(end - p) ||
        static_cast<std::uint64_t>(prefix) + suffix > bytes_.size() ||
        static_cast<std::uint64_t>(prefix) + suffix + size != length)
        return false;
    // Built apart from bytes_, since both ends are copied out of it.
    std::string reply;
    reply.reserve(length);
    reply.append(bytes_, 0, prefix).append(p, size).append(bytes_, bytes_.size() - suffix, suffix);
    bytes_.swap(reply);
    Split();
    return true;
}

}  // namespace coordinator

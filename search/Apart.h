#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "search/Perm.h"

// More than k bits set (k at least 2): k lowest bits cleared, without a
// branch beyond the first two (the baseline instruction set counts bits
// slowly). A search step changes two positions, so two usually settle it.
template <int k>
inline bool MoreThan(uint64_t x) {
    static_assert(k >= 2, "two bits are cleared up front");
    x &= x - 1;
    x &= x - 1;
    if (x == 0) return false;
#pragma GCC unroll 16
    for (int i = 2; i < k; ++i) x &= x - 1;
    return x != 0;
}

// The positions at which two sequences of Perm::kBytes bytes differ, as bits.
inline uint64_t Apart(const uint8_t* a, const uint8_t* b) {
    static_assert(Perm::kBytes == 48, "three blocks of 16 bytes");
#if defined(__SSE2__)
    auto same = [a, b](int k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        return static_cast<uint64_t>(
            static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))));
    };
    return ~(same(0) | same(16) << 16 | same(32) << 32) & ((uint64_t{1} << 48) - 1);
#else
    uint64_t apart = 0;
    for (int k = 0; k < Perm::kBytes; ++k) apart |= uint64_t{a[k] != b[k]} << k;
    return apart;
#endif
}

// The positions, among the first Perm::kLength, at which two sequences of
// Perm::kBytes bytes agree; the last byte, a zero in every tour, is not counted.
inline int Agree(const uint8_t* a, const uint8_t* b) {
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(1), zero = _mm_setzero_si128();
    __m128i sum = zero;
    for (int k = 0; k < Perm::kBytes; k += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_and_si128(_mm_cmpeq_epi8(x, y), one), zero));
    }
    return _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sum, sum)) - 1;
#else
    int agree = 0;
    for (int k = 0; k < Perm::kLength; ++k) agree += a[k] == b[k];
    return agree;
#endif
}

// SSE2 building blocks of the SIMD row twins (x86-64 only; included by their
// sources, never by a header). A register holds up to four pixels; the
// arithmetic widens each half to 16-bit lanes, two pixels of four channels,
// blue in the lowest lane. Loads and stores move exactly the pixels named:
// one (4 bytes), two (8 bytes) or four (16 bytes), unaligned, so no routine
// touches memory past the pixels it was given.
#pragma once

#if defined(__x86_64__)

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "pixel/row_phases.h"

namespace sse2 {

inline __m128i Load1(const std::uint32_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return _mm_cvtsi32_si128(static_cast<int>(value));
}
inline __m128i Load2(const std::uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load4(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline void Store1(std::uint32_t* p, __m128i v) {
    const std::uint32_t value = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    std::memcpy(p, &value, sizeof value);
}
inline void Store2(std::uint32_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline void Store4(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i AlphaBytes() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }
inline __m128i ColourBytes() { return _mm_set1_epi32(0x00FFFFFF); }

// The low or high two pixels widened to 16-bit lanes, and back to bytes with
// unsigned saturation.
inline __m128i WidenLow(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i WidenHigh(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
inline __m128i Narrow(__m128i low, __m128i high) { return _mm_packus_epi16(low, high); }

// Each pixel's alpha lane copied into its four lanes.
inline __m128i AlphaLanes(__m128i wide) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// Per lane d + floor((s - d) * w / 256) for w 0..256, computed as
// (256 d + (s - d) w) mod 65536 >> 8: the true value lies in 0..65280, so the
// wrap-around sum is exact.
inline __m128i MixLanes(__m128i d, __m128i s, __m128i w) {
    const __m128i moved = _mm_mullo_epi16(_mm_sub_epi16(s, d), w);
    return _mm_srli_epi16(_mm_add_epi16(moved, _mm_slli_epi16(d, 8)), 8);
}

// Per lane floor(v * w / 256), for v * w below 65536.
inline __m128i ScaleLanes(__m128i v, __m128i w) { return _mm_srli_epi16(_mm_mullo_epi16(v, w), 8); }

// All four bytes of each pixel mixed towards the source by its pixel's
// weight (the weights given as 16-bit lanes, low and high pixel pairs).
inline __m128i MixPixels(__m128i d, __m128i s, __m128i wLow, __m128i wHigh) {
    return Narrow(MixLanes(WidenLow(d), WidenLow(s), wLow), MixLanes(WidenHigh(d), WidenHigh(s), wHigh));
}

// Per-pixel masks (all ones where true) of the source alpha being 255 or 0.
inline __m128i OpaqueMask(__m128i s) {
    const __m128i alpha = AlphaBytes();
    return _mm_cmpeq_epi32(_mm_and_si128(s, alpha), alpha);
}
inline __m128i TransparentMask(__m128i s) {
    return _mm_cmpeq_epi32(_mm_and_si128(s, AlphaBytes()), _mm_setzero_si128());
}

// A per-pixel mask made true for both pixels of a pair (pixels 0-1, 2-3)
// only where it is true for both.
inline __m128i BothOfPair(__m128i mask) {
    return _mm_and_si128(mask, _mm_shuffle_epi32(mask, _MM_SHUFFLE(2, 3, 0, 1)));
}

inline bool AllSet(__m128i mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }

// where ? a : b, per bit.
inline __m128i Select(__m128i where, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(where, a), _mm_andnot_si128(where, b));
}

// Whether a block of source pixels is all zero, or all transparent; and a
// test that never holds. The drivers below leave the destination of a block
// unwritten where their `unchanged` test holds for its source: a routine
// passes a test only where its result is the destination bit for bit, so
// nothing but the memory traffic changes.
struct AllZero {
    bool operator()(__m128i s) const { return AllSet(_mm_cmpeq_epi32(s, _mm_setzero_si128())); }
};
struct AllTransparent {
    bool operator()(__m128i s) const { return AllSet(TransparentMask(s)); }
};
struct Never {
    bool operator()(__m128i) const { return false; }
};

// Applies block(d, s) to the row four pixels at a time, then two, then one;
// for routines whose results do not depend on how the row is split. (A
// register of fewer pixels holds zeros above them.)
template <typename Block, typename Unchanged>
inline void ForEachBlock(std::uint32_t* dst, const std::uint32_t* src, int count, Block block, Unchanged unchanged) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = Load4(src + i);
        if (!unchanged(s)) Store4(dst + i, block(Load4(dst + i), s));
    }
    if (i + 2 <= count) {
        const __m128i s = Load2(src + i);
        if (!unchanged(s)) Store2(dst + i, block(Load2(dst + i), s));
        i += 2;
    }
    if (i < count) Store1(dst + i, block(Load1(dst + i), Load1(src + i)));
}

// Works a row in the phases of a routine with groups of two pixels: the
// alignment pixel (on `alignAddress`), the groups two at a time through
// pairs(d, s) (a register of two groups; a last odd group in its low half),
// then the tail one pixel at a time through single(d, s).
template <typename Pairs, typename Single, typename Unchanged>
inline void ForEachPairPhase(std::uint32_t* dst, const std::uint32_t* src, int count, std::uintptr_t alignAddress,
                             int lookahead, Pairs pairs, Single single, Unchanged unchanged) {
    const RowPhases phases = SplitRow(alignAddress, count, 2, lookahead);
    int i = 0;
    if (phases.alignment) {
        Store1(dst, single(Load1(dst), Load1(src)));
        i = 1;
    }
    int groups = phases.groups;
    for (; groups >= 2; groups -= 2, i += 4) {
        const __m128i s = Load4(src + i);
        if (!unchanged(s)) Store4(dst + i, pairs(Load4(dst + i), s));
    }
    if (groups == 1) {
        const __m128i s = Load2(src + i);
        if (!unchanged(s)) Store2(dst + i, pairs(Load2(dst + i), s));
        i += 2;
    }
    for (int t = 0; t < phases.tail; ++t, ++i) Store1(dst + i, single(Load1(dst + i), Load1(src + i)));
}

}  // namespace sse2

#endif

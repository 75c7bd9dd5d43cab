// AVX2 forms of the SSE2 building blocks in sse2_pixels.h: eight pixels to a
// register, each 128-bit half worked as its SSE2 twin works it, so the bits
// are the same. Every function that touches a 256-bit value carries the AVX2
// target itself; the routines built on them are installed only where the
// platform says AVX2 code may run. x86-64 only; included by sources.
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>

#include "pixel/row_phases.h"
#include "pixel/sse2_pixels.h"

#define PIXEL_AVX2 __attribute__((target("avx2")))

namespace avx2 {

PIXEL_AVX2 inline __m256i Load8(const std::uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
PIXEL_AVX2 inline void Store8(std::uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

PIXEL_AVX2 inline __m256i AlphaBytes() { return _mm256_set1_epi32(static_cast<int>(0xFF000000u)); }

// Within each 128-bit half: its low or high two pixels widened, and back.
PIXEL_AVX2 inline __m256i WidenLow(__m256i v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
PIXEL_AVX2 inline __m256i WidenHigh(__m256i v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
PIXEL_AVX2 inline __m256i Narrow(__m256i low, __m256i high) { return _mm256_packus_epi16(low, high); }

PIXEL_AVX2 inline __m256i AlphaLanes(__m256i wide) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(wide, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// d + floor((s - d) * w / 256) per lane, exact as in the SSE2 form.
PIXEL_AVX2 inline __m256i MixLanes(__m256i d, __m256i s, __m256i w) {
    const __m256i moved = _mm256_mullo_epi16(_mm256_sub_epi16(s, d), w);
    return _mm256_srli_epi16(_mm256_add_epi16(moved, _mm256_slli_epi16(d, 8)), 8);
}

PIXEL_AVX2 inline __m256i ScaleLanes(__m256i v, __m256i w) { return _mm256_srli_epi16(_mm256_mullo_epi16(v, w), 8); }

PIXEL_AVX2 inline __m256i OpaqueMask(__m256i s) {
    const __m256i alpha = AlphaBytes();
    return _mm256_cmpeq_epi32(_mm256_and_si256(s, alpha), alpha);
}
PIXEL_AVX2 inline __m256i TransparentMask(__m256i s) {
    return _mm256_cmpeq_epi32(_mm256_and_si256(s, AlphaBytes()), _mm256_setzero_si256());
}
PIXEL_AVX2 inline __m256i BothOfPair(__m256i mask) {
    return _mm256_and_si256(mask, _mm256_shuffle_epi32(mask, _MM_SHUFFLE(2, 3, 0, 1)));
}
PIXEL_AVX2 inline bool AllSet(__m256i mask) { return _mm256_movemask_epi8(mask) == -1; }
PIXEL_AVX2 inline bool NoneSet(__m256i mask) { return _mm256_testz_si256(mask, mask) != 0; }

PIXEL_AVX2 inline __m256i Select(__m256i where, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, where); }

// Clears the upper halves before the rest of a row goes to the SSE2 steps,
// which the compiler may leave as calls to code of the plain instruction
// set: such code run with the upper halves in use pays for every
// instruction. The low halves, and so the bits, stay.
PIXEL_AVX2 inline void LeaveWideCode() { _mm256_zeroupper(); }

// The tests of sse2_pixels.h on eight pixels.
struct AllZero8 {
    PIXEL_AVX2 bool operator()(__m256i s) const { return AllSet(_mm256_cmpeq_epi32(s, _mm256_setzero_si256())); }
};
struct AllTransparent8 {
    PIXEL_AVX2 bool operator()(__m256i s) const { return AllSet(TransparentMask(s)); }
};

// sse2::ForEachPairPhase with four groups (eight pixels) at a time through
// wide(d, s) first, passing by the blocks where unchanged8(s) holds; the
// groups left and the single pixels as there.
template <typename Wide, typename Unchanged8, typename Pairs, typename Single, typename Unchanged>
PIXEL_AVX2 inline void ForEachPairPhase(std::uint32_t* dst, const std::uint32_t* src, int count,
                                        std::uintptr_t alignAddress, int lookahead, Wide wide, Unchanged8 unchanged8,
                                        Pairs pairs, Single single, Unchanged unchanged) {
    using namespace sse2;
    const RowPhases phases = SplitRow(alignAddress, count, 2, lookahead);
    int i = 0;
    if (phases.alignment) {
        Store1(dst, single(Load1(dst), Load1(src)));
        i = 1;
    }
    int groups = phases.groups;
    for (; groups >= 4; groups -= 4, i += 8) {
        const __m256i s = Load8(src + i);
        if (!unchanged8(s)) Store8(dst + i, wide(Load8(dst + i), s));
    }
    LeaveWideCode();
    if (groups >= 2) {
        const __m128i s = Load4(src + i);
        if (!unchanged(s)) Store4(dst + i, pairs(Load4(dst + i), s));
        groups -= 2;
        i += 4;
    }
    if (groups == 1) {
        const __m128i s = Load2(src + i);
        if (!unchanged(s)) Store2(dst + i, pairs(Load2(dst + i), s));
        i += 2;
    }
    for (int t = 0; t < phases.tail; ++t, ++i) Store1(dst + i, single(Load1(dst + i), Load1(src + i)));
}

// Eight pixels at a time through wide(d, s), the rest through the SSE2 block.
template <typename Wide, typename Unchanged8, typename Block, typename Unchanged>
PIXEL_AVX2 inline void ForEachBlock(std::uint32_t* dst, const std::uint32_t* src, int count, Wide wide,
                                    Unchanged8 unchanged8, Block block, Unchanged unchanged) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = Load8(src + i);
        if (!unchanged8(s)) Store8(dst + i, wide(Load8(dst + i), s));
    }
    LeaveWideCode();
    if (i < count) sse2::ForEachBlock(dst + i, src + i, count - i, block, unchanged);
}

}  // namespace avx2

#endif

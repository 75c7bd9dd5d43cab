/*
 * Draws rows of premultiplied source pixels over a destination, four pixels at a time with SSE2
 * and eight with AVX2. The entry points hand a block function to a row walker, which calls it
 * along the row; the block functions widen bytes to 16-bit lanes, apply F and narrow back with
 * saturation. The opacity forms stretch the opacity once per row and scale the source by it before
 * its alpha is read. The AVX2 code repeats the SSE2 steps and must change together with them, as
 * both have to give the same bits.
 */
#include "pixel/premul_over_twins.h"

#if defined(__x86_64__)

#include "pixel/avx2_pixels.h"
#include "pixel/opacity.h"
#include "pixel/sse2_pixels.h"

namespace {

using namespace sse2;

// F(s, d, a) on 16-bit lanes; at most 510 before the saturating narrow.
__m128i PremulOverLanes(__m128i d, __m128i s, __m128i a) {
    // The product is at most d, so no lane falls below zero. With s = 100, d = 200 and a = 128 the
    // product is 100 and the result 200; s = d = 255 with a = 0 gives 510, which the narrowing
    // cuts to 255.
    return _mm_sub_epi16(_mm_add_epi16(s, d), ScaleLanes(d, a));
}

// F with a = each source pixel's own alpha, on up to four pixels.
__m128i PremulOver(__m128i d, __m128i s) {
    // The widened source serves twice, as the colour to add and as the place the alpha is spread
    // from.
    const __m128i low = WidenLow(s);
    const __m128i high = WidenHigh(s);
    return Narrow(PremulOverLanes(WidenLow(d), low, AlphaLanes(low)),
                  PremulOverLanes(WidenHigh(d), high, AlphaLanes(high)));
}

// Two groups of two: opaque pairs copied, zero pairs left, the rest computed.
__m128i PremulOverPairs(__m128i d, __m128i s) {
    // Copying opaque pairs changes the result, not just the speed. With a = 255 and d = 100, F
    // takes away 99 and gives s + 1, where the copy gives s. An opaque pixel beside a translucent
    // one is therefore computed, and the mask must cover whole pairs.
    const __m128i opaquePairs = BothOfPair(OpaqueMask(s));
    if (AllSet(opaquePairs)) return s;
    // Leaving zero pairs alone agrees with F, which gives d when s and a are both 0.
    const __m128i zeroPairs = BothOfPair(_mm_cmpeq_epi32(s, _mm_setzero_si128()));
    if (AllSet(zeroPairs)) return d;
    return Select(opaquePairs, s, Select(zeroPairs, d, PremulOver(d, s)));
}

// F with the source first scaled by the stretched opacity. A zero source
// gives the destination back, so blocks of zero pixels are passed by.
__m128i PremulOverScaled(__m128i d, __m128i s, __m128i stretched) {
    if (AllSet(_mm_cmpeq_epi32(s, _mm_setzero_si128()))) return d;
    // All four bytes are scaled, alpha too, and the alpha lanes are taken from the scaled value.
    // At opacity 128, stretched to 129, a source alpha of 255 becomes 128, and that is the weight
    // the destination loses.
    const __m128i low = ScaleLanes(WidenLow(s), stretched);
    const __m128i high = ScaleLanes(WidenHigh(s), stretched);
    return Narrow(PremulOverLanes(WidenLow(d), low, AlphaLanes(low)),
                  PremulOverLanes(WidenHigh(d), high, AlphaLanes(high)));
}

// The same, eight pixels at a time.
PIXEL_AVX2 __m256i PremulOverLanes8(__m256i d, __m256i s, __m256i a) {
    return _mm256_sub_epi16(_mm256_add_epi16(s, d), avx2::ScaleLanes(d, a));
}

PIXEL_AVX2 __m256i PremulOver8(__m256i d, __m256i s) {
    const __m256i low = avx2::WidenLow(s);
    const __m256i high = avx2::WidenHigh(s);
    return avx2::Narrow(PremulOverLanes8(avx2::WidenLow(d), low, avx2::AlphaLanes(low)),
                        PremulOverLanes8(avx2::WidenHigh(d), high, avx2::AlphaLanes(high)));
}

// The shortcuts are still decided pair by pair, not by groups of eight; a wider test would turn
// some copied opaque pixels into computed ones and change their bits.
struct PremulOverPairs8 {
    PIXEL_AVX2 __m256i operator()(__m256i d, __m256i s) const {
        const __m256i opaquePairs = avx2::BothOfPair(avx2::OpaqueMask(s));
        if (avx2::AllSet(opaquePairs)) return s;
        const __m256i zeroPairs = avx2::BothOfPair(_mm256_cmpeq_epi32(s, _mm256_setzero_si256()));
        if (avx2::AllSet(zeroPairs)) return d;
        return avx2::Select(opaquePairs, s, avx2::Select(zeroPairs, d, PremulOver8(d, s)));
    }
};

// Holds the opacity as one number and spreads it over the lanes inside the call, after the test
// for zero blocks.
struct PremulOverScaled8 {
    short stretched;
    PIXEL_AVX2 __m256i operator()(__m256i d, __m256i s) const {
        if (avx2::AllSet(_mm256_cmpeq_epi32(s, _mm256_setzero_si256()))) return d;
        const __m256i k = _mm256_set1_epi16(stretched);
        const __m256i low = avx2::ScaleLanes(avx2::WidenLow(s), k);
        const __m256i high = avx2::ScaleLanes(avx2::WidenHigh(s), k);
        return avx2::Narrow(PremulOverLanes8(avx2::WidenLow(d), low, avx2::AlphaLanes(low)),
                            PremulOverLanes8(avx2::WidenHigh(d), high, avx2::AlphaLanes(high)));
    }
};

PIXEL_AVX2 void PremulOverRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // The destination address fixes where the pairs begin, and so which opaque pixels are copied
    // and which computed. The 128-bit functions passed along must follow the same rules as the
    // wide one, so that a pixel's result does not depend on the width that handled it.
    avx2::ForEachPairPhase(dst, src, count, reinterpret_cast<std::uintptr_t>(dst), 2, PremulOverPairs8{},
                           avx2::AllZero8{}, PremulOverPairs, PremulOver, AllZero{});
}

PIXEL_AVX2 void PremulOverOpaRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, short stretched) {
    const __m128i narrow = _mm_set1_epi16(stretched);
    avx2::ForEachBlock(
        dst, src, count, PremulOverScaled8{stretched}, avx2::AllZero8{},
        [narrow](__m128i d, __m128i s) { return PremulOverScaled(d, s, narrow); }, AllZero{});
}

short StretchedOpacity(int opacity) {
    // Values below 128 stay as they are, 128 becomes 129 and 255 becomes 256, so full opacity
    // divides out exactly in the scaling by 256 and leaves the source unchanged.
    const int k = static_cast<int>(ClampOpacity(opacity));
    return static_cast<short>(k + (k >> 7));
}

}  // namespace

void PremulAlphaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count) {
    PremulOverRowAvx2(dst, src, count);
}

void PremulAlphaOpaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    PremulOverOpaRowAvx2(dst, src, count, StretchedOpacity(opacity));
}

void PremulAlphaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // PremulOver, without shortcuts, is there for pixels that fall outside a pair.
    ForEachPairPhase(dst, src, count, reinterpret_cast<std::uintptr_t>(dst), 2, PremulOverPairs, PremulOver,
                     AllZero{});
}

void PremulAlphaOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const __m128i stretched = _mm_set1_epi16(StretchedOpacity(opacity));
    ForEachBlock(
        dst, src, count, [stretched](__m128i d, __m128i s) { return PremulOverScaled(d, s, stretched); },
        AllZero{});
}

void PremulAlphaDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // The mask puts the destination's alpha byte back after F has run on the whole pixel. With no
    // copy for opaque pairs, an opaque source byte of 50 over 100 gives 51 here.
    ForEachBlock(
        dst, src, count, [](__m128i d, __m128i s) { return Select(AlphaBytes(), d, PremulOver(d, s)); },
        AllZero{});
}

#endif

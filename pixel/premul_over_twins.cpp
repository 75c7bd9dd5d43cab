#include "pixel/premul_over_twins.h"

#if defined(__x86_64__)

#include "pixel/opacity.h"
#include "pixel/sse2_pixels.h"

namespace {

using namespace sse2;

// F(s, d, a) on 16-bit lanes; at most 510 before the saturating narrow.
__m128i PremulOverLanes(__m128i d, __m128i s, __m128i a) {
    return _mm_sub_epi16(_mm_add_epi16(s, d), ScaleLanes(d, a));
}

// F with a = each source pixel's own alpha, on up to four pixels.
__m128i PremulOver(__m128i d, __m128i s) {
    const __m128i low = WidenLow(s);
    const __m128i high = WidenHigh(s);
    return Narrow(PremulOverLanes(WidenLow(d), low, AlphaLanes(low)),
                  PremulOverLanes(WidenHigh(d), high, AlphaLanes(high)));
}

// Two groups of two: opaque pairs copied, zero pairs left, the rest computed.
__m128i PremulOverPairs(__m128i d, __m128i s) {
    const __m128i opaquePairs = BothOfPair(OpaqueMask(s));
    if (AllSet(opaquePairs)) return s;
    const __m128i zeroPairs = BothOfPair(_mm_cmpeq_epi32(s, _mm_setzero_si128()));
    if (AllSet(zeroPairs)) return d;
    return Select(opaquePairs, s, Select(zeroPairs, d, PremulOver(d, s)));
}

}  // namespace

void PremulAlphaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    ForEachPairPhase(dst, src, count, reinterpret_cast<std::uintptr_t>(dst), 2, PremulOverPairs, PremulOver);
}

void PremulAlphaOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const int k = static_cast<int>(ClampOpacity(opacity));
    const __m128i stretched = _mm_set1_epi16(static_cast<short>(k + (k >> 7)));
    ForEachBlock(dst, src, count, [stretched](__m128i d, __m128i s) {
        const __m128i low = ScaleLanes(WidenLow(s), stretched);
        const __m128i high = ScaleLanes(WidenHigh(s), stretched);
        return Narrow(PremulOverLanes(WidenLow(d), low, AlphaLanes(low)),
                      PremulOverLanes(WidenHigh(d), high, AlphaLanes(high)));
    });
}

void PremulAlphaDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    ForEachBlock(dst, src, count, [](__m128i d, __m128i s) { return Select(AlphaBytes(), d, PremulOver(d, s)); });
}

#endif

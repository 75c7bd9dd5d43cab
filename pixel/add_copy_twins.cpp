/*
 * Each routine hands its row to ForEachBlock with a lambda for one block of pixels and a predicate
 * on when a block needs no work. The three adds pass AllZero, since adding zero changes nothing.
 */
#include "pixel/add_copy_twins.h"

#if defined(__x86_64__)

#include "pixel/opacity.h"
#include "pixel/sse2_pixels.h"

using namespace sse2;

void AddLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    ForEachBlock(dst, src, count, [](__m128i d, __m128i s) { return _mm_adds_epu8(d, s); }, AllZero{});
}

void AddDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    ForEachBlock(
        dst, src, count, [](__m128i d, __m128i s) { return _mm_adds_epu8(d, _mm_and_si128(s, ColourBytes())); },
        AllZero{});
}

void AddOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const short k = static_cast<short>(ClampOpacity(opacity));
    // The alpha lanes are scaled by 0, so the destination alpha stays.
    const __m128i op = _mm_set_epi16(0, k, k, k, 0, k, k, k);
    ForEachBlock(dst, src, count, [op](__m128i d, __m128i s) {
        // With d 200, s 200 and k 128 the scaled source is 100, and the sum 300 saturates to 255.
        return _mm_adds_epu8(d, Narrow(ScaleLanes(WidenLow(s), op), ScaleLanes(WidenHigh(s), op)));
    }, AllZero{});
}

void CopyOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const __m128i op = _mm_set1_epi16(static_cast<short>(ClampOpacity(opacity)));
    // A zero source still changes the destination: 200 at opacity 128 becomes 100, so AllZero
    // would be wrong here.
    ForEachBlock(dst, src, count, [op](__m128i d, __m128i s) { return MixPixels(d, s, op, op); }, Never{});
}

#endif

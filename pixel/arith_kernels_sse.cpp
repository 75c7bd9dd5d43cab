// SSE2 bodies of the twins of blend methods 5, 6, 8, 9 and 10: four pixels
// per step, then one at a time; every pixel is computed alike. Products are
// taken in 16-bit lanes and shifted down by 8.
#include "pixel/arith_kernels_simd.h"

#if defined(__x86_64__)

#include <emmintrin.h>

#include <cstdint>

#include "pixel/opacity.h"

namespace {

// Flipping all bits of a byte gives 255 - byte, with no borrow into its neighbours.
__m128i Not(__m128i v) { return _mm_xor_si128(v, _mm_set1_epi32(-1)); }

// Takes the colour bytes from the result and the alpha byte from d, whatever the blend left in the
// result's alpha.
__m128i KeepAlpha(__m128i result, __m128i d) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm_or_si128(_mm_andnot_si128(alpha, result), _mm_and_si128(d, alpha));
}

// floor(a * b / 256) per byte.
__m128i MultiplyBytes(__m128i a, __m128i b) {
    // Interleaving with zero widens the bytes to 16-bit lanes, two pixels in each half. The
    // largest product, 255 * 255 = 65025, still fits a lane, and after the shift no lane exceeds
    // 254, so the saturating pack changes nothing.
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)), 8);
    const __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)), 8);
    return _mm_packus_epi16(low, high);
}

// floor(byte * weight / 256), the weight per 16-bit lane of a pixel
// (blue lowest, alpha highest).
__m128i ScaleBytes(__m128i a, __m128i weights) {
    // The same weights serve both halves, so they must repeat for each pixel, and they must lie in
    // 0..255 for the products to fit 16 bits.
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), weights), 8);
    const __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), weights), 8);
    return _mm_packus_epi16(low, high);
}

// The opacity, brought into 0..255, in every lane or in the colour lanes.
__m128i AllLanes(int opacity) { return _mm_set1_epi16(static_cast<short>(ClampOpacity(opacity))); }
__m128i ColourLanes(int opacity) {
    const auto op = static_cast<short>(ClampOpacity(opacity));
    // The arguments run from the highest lane down, so the zeros land in lanes 7 and 3, the alpha
    // lanes of the two pixels.
    return _mm_set_epi16(0, op, op, op, 0, op, op, op);
}

// 255 - floor((255 - s) * w / 256): s moved towards white.
__m128i TowardsWhite(__m128i s, __m128i weights) { return Not(ScaleBytes(Not(s), weights)); }

// d - (255 - s) equals d + s - 255, and the saturating subtraction supplies the floor at 0: d =
// 200, s = 100 gives 200 - 155 = 45.
__m128i Subtract(__m128i d, __m128i s) { return _mm_subs_epu8(d, Not(s)); }
// For d = s = 128 the inverted bytes are 127, their product 16129 >> 8 = 63, and the result 255 -
// 63 = 192.
__m128i Screen(__m128i d, __m128i s) { return Not(MultiplyBytes(Not(d), Not(s))); }

// Runs math over the row, passing the destination first. The operations handed in work on each
// byte by itself, so a pixel comes out the same in a block of four as in the tail. Both inputs are
// loaded before the store, so dst may be src itself; the loads and stores need no alignment.
template <typename Math>
void Row(std::uint32_t* dst, const std::uint32_t* src, int count, Math math) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), math(d, s));
    }
    // The last one to three pixels go through the same math in the low 32 bits of a register whose
    // other bits are zero; only those low bits are written back.
    for (; i < count; ++i) {
        const __m128i d = _mm_cvtsi32_si128(static_cast<int>(dst[i]));
        const __m128i s = _mm_cvtsi32_si128(static_cast<int>(src[i]));
        dst[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(math(d, s)));
    }
}

}  // namespace

void SubtractLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) { Row(dst, src, count, Subtract); }

// max(0, d - floor((255 - s) * op / 256)) on the colour; the alpha lane's
// factor is 0, so the alpha byte stays.
void SubtractOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    // At opacity 0 the colour weights are 0 as well, so nothing is subtracted and the whole pixel
    // stays as it was.
    const __m128i weights = ColourLanes(opacity);
    Row(dst, src, count, [weights](__m128i d, __m128i s) { return _mm_subs_epu8(d, ScaleBytes(Not(s), weights)); });
}

void SubtractDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // Subtract also works on the alpha byte, so the destination's alpha has to be put back
    // afterwards.
    Row(dst, src, count, [](__m128i d, __m128i s) { return KeepAlpha(Subtract(d, s), d); });
}

void MultiplyLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) { Row(dst, src, count, MultiplyBytes); }

void MultiplyOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    // For s = 100 at opacity 128, s first becomes 255 - (155 * 128 >> 8) = 178; d = 200 then gives
    // 200 * 178 >> 8 = 139.
    const __m128i weights = AllLanes(opacity);
    Row(dst, src, count, [weights](__m128i d, __m128i s) { return MultiplyBytes(d, TowardsWhite(s, weights)); });
}

void MultiplyDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    Row(dst, src, count, [](__m128i d, __m128i s) { return KeepAlpha(MultiplyBytes(d, s), d); });
}

void MultiplyDaOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    // The weights cover the alpha lanes too, which does no harm here because KeepAlpha discards
    // the alpha computed from them.
    const __m128i weights = AllLanes(opacity);
    Row(dst, src, count,
        [weights](__m128i d, __m128i s) { return KeepAlpha(MultiplyBytes(d, TowardsWhite(s, weights)), d); });
}

void DarkenLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // The minimum is unsigned and covers all four bytes, so the new alpha is the smaller of the
    // two.
    Row(dst, src, count, [](__m128i d, __m128i s) { return _mm_min_epu8(d, s); });
}

void DarkenDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    Row(dst, src, count, [](__m128i d, __m128i s) { return KeepAlpha(_mm_min_epu8(d, s), d); });
}

void LightenLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // Here the new alpha is the larger of the two.
    Row(dst, src, count, [](__m128i d, __m128i s) { return _mm_max_epu8(d, s); });
}

void LightenDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    Row(dst, src, count, [](__m128i d, __m128i s) { return KeepAlpha(_mm_max_epu8(d, s), d); });
}

// The alpha bytes are screened as well: if either is 255 its inverse is 0, and the result is 255.
void ScreenLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) { Row(dst, src, count, Screen); }

// s moved towards black, floor(s * op / 256), then screened.
void ScreenOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    // For s = 200 at opacity 128 the scaled source is 100; screened over d = 100 that gives 255 -
    // (155 * 155 >> 8) = 162.
    const __m128i weights = AllLanes(opacity);
    Row(dst, src, count, [weights](__m128i d, __m128i s) { return Screen(d, ScaleBytes(s, weights)); });
}

void ScreenDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {
    Row(dst, src, count, [](__m128i d, __m128i s) { return KeepAlpha(Screen(d, s), d); });
}

void ScreenDaOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    // The opacity acts on the source before the screen, not on the finished result, which would
    // darken the destination as the opacity falls.
    const __m128i weights = AllLanes(opacity);
    Row(dst, src, count,
        [weights](__m128i d, __m128i s) { return KeepAlpha(Screen(d, ScaleBytes(s, weights)), d); });
}

#endif

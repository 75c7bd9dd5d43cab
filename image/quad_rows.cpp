#include "image/quad_rows.h"

#include "image/blt_rows.h"
#include "image/quad_pixels.h"

#if defined(__x86_64__)
#include "pixel/sse2_pixels.h"
#endif

namespace quad {

void MixColourRowPortable(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count,
                          std::uint32_t opacity) {
    for (std::int32_t i = 0; i < count; ++i) destination[i] = MixColour(destination[i], source[i], opacity);
}

#if defined(__x86_64__)
namespace {

// Per lane floor(t / 255) for t = x * y with x, y in 0..255:
// (t + 1 + (t >> 8)) >> 8 is exact there, and stays below 65536.
inline __m128i Div255Lanes(__m128i t) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_set1_epi16(1)), _mm_srli_epi16(t, 8)), 8);
}

// mul(w, s) + inv(w, d) per lane; the sum is at most 255.
inline __m128i MixLanes(__m128i d, __m128i s, __m128i w, __m128i rest) {
    return _mm_add_epi16(Div255Lanes(_mm_mullo_epi16(s, w)), Div255Lanes(_mm_mullo_epi16(d, rest)));
}

}  // namespace
#endif

bool MixColourRowSse2(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count,
                      std::uint32_t opacity) {
#if defined(__x86_64__)
    using namespace sse2;
    const __m128i w = _mm_set1_epi16(static_cast<short>(opacity));
    const __m128i rest = _mm_set1_epi16(static_cast<short>(255 - opacity));
    const auto mix = [w, rest](__m128i d, __m128i s) {
        const __m128i mixed =
            Narrow(MixLanes(WidenLow(d), WidenLow(s), w, rest), MixLanes(WidenHigh(d), WidenHigh(s), w, rest));
        return Select(AlphaBytes(), d, mixed);
    };
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) Store4(destination + i, mix(Load4(destination + i), Load4(source + i)));
    // The last one to three pixels in the same lanes: short spans (small
    // quads) are mostly tail.
    if (i + 2 <= count) {
        Store2(destination + i, mix(Load2(destination + i), Load2(source + i)));
        i += 2;
    }
    if (i < count) Store1(destination + i, mix(Load1(destination + i), Load1(source + i)));
    return true;
#else
    (void)destination, (void)source, (void)count, (void)opacity;
    return false;
#endif
}

void MixColourRow(std::uint32_t* destination, const std::uint32_t* source, std::int32_t count, std::uint32_t opacity) {
    if (PictureBltUsesSse2() && MixColourRowSse2(destination, source, count, opacity)) return;
    MixColourRowPortable(destination, source, count, opacity);
}

}  // namespace quad

/*
 * Mixes one row of 32-bit pixels from a base row towards a new one, each pixel by its own 8-bit
 * level. MixLevelRow tries the SSE2 row when the engine has SSE enabled and falls back to the
 * portable row when that one returns false. The SSE2 row works in blocks of four and hands the
 * remaining pixels, three at most, to the portable row, so both must round alike or a seam would
 * show. No state is kept between calls.
 */
#include "director/transitions/wipe_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>
#endif

#include "image/blt_pixels.h"
#include "kernel/cpu.h"

namespace wipe_rows {
namespace {

#if defined(__SSE2__)
// The opacity x 128 of two pixels, each over its four byte lanes.
inline __m128i PairOpacities(std::uint8_t first, std::uint8_t second) {
    // The factor 128 keeps the opacity inside a signed 16-bit lane: 255 * 128 is 32640, while a
    // factor of 256 would make opacities from 128 up negative.
    const auto a = static_cast<short>(first * 128);
    const auto b = static_cast<short>(second * 128);
    return _mm_set_epi16(b, b, b, b, a, a, a, a);
}

// d + 2 * floor((s - d) * op / 512) per lane (the signed high product with
// op x 128 is that floor); lanes of opacity 255 take s unchanged.
inline __m128i MixLanes(__m128i d, __m128i s, __m128i op128) {
    // With d 0, s 255 and opacity 128 the high product is 63 and the lane becomes 126; from 255
    // down to 0 the floor gives -64 and the lane becomes 127.
    const __m128i half = _mm_mulhi_epi16(_mm_sub_epi16(s, d), op128);
    const __m128i mixed = _mm_add_epi16(d, _mm_add_epi16(half, half));
    // At opacity 255 the formula would stop at 254 on the way from 0 to 255, so those lanes are
    // masked out and taken from s.
    const __m128i copy = _mm_cmpeq_epi16(op128, _mm_set1_epi16(255 * 128));
    return _mm_or_si128(_mm_and_si128(copy, s), _mm_andnot_si128(copy, mixed));
}

inline __m128i Load(const std::uint32_t* pixels) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)); }
inline void Store(std::uint32_t* pixels, __m128i value) { _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), value); }
#endif

}  // namespace

void MixLevelRowPortable(std::uint32_t* out, const std::uint32_t* base, const std::uint32_t* now,
                         const std::uint8_t* levels, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t level = levels[i];
        out[i] = level == 0 ? base[i] : level == 255 ? now[i] : blt::LaneMixPixel(base[i], now[i], level);
    }
}

bool MixLevelRowSse2(std::uint32_t* out, const std::uint32_t* base, const std::uint32_t* now,
                     const std::uint8_t* levels, std::int32_t count) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Neighbouring blocks mostly share their levels (a row strip has one):
    // the opacity lanes of the last block are kept.
    std::uint32_t lastFour = 0;
    __m128i lowOpacities = zero;
    __m128i highOpacities = zero;
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint32_t four;
        std::memcpy(&four, levels + i, sizeof four);
        if (four == 0) {  // the whole block keeps the base
            if (base != out) Store(out + i, Load(base + i));
            continue;
        }
        const __m128i s = Load(now + i);
        if (four == 0xFFFFFFFFu) {
            Store(out + i, s);
            continue;
        }
        // An all-zero block never gets this far, so the first mixed block differs from the initial
        // lastFour and fills both opacity vectors.
        if (four != lastFour) {
            lastFour = four;
            lowOpacities = PairOpacities(levels[i], levels[i + 1]);
            highOpacities = PairOpacities(levels[i + 2], levels[i + 3]);
        }
        const __m128i d = Load(base + i);
        const __m128i low = MixLanes(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), lowOpacities);
        const __m128i high = MixLanes(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), highOpacities);
        // A falling lane can end at -1 (d 1, s 0, opacity 1); the unsigned saturating pack turns
        // that into 0.
        Store(out + i, _mm_packus_epi16(low, high));
    }
    MixLevelRowPortable(out + i, base + i, now + i, levels + i, count - i);
    return true;
#else
    (void)out, (void)base, (void)now, (void)levels, (void)count;
    return false;
#endif
}

void MixLevelRow(std::uint32_t* out, const std::uint32_t* base, const std::uint32_t* now, const std::uint8_t* levels,
                 std::int32_t count) {
    if (GetCPU().IsSseEnabled() && MixLevelRowSse2(out, base, now, levels, count)) return;
    MixLevelRowPortable(out, base, now, levels, count);
}

}  // namespace wipe_rows

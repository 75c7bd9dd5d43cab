#include "image/gradient_kernels.h"

#include <array>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "pixel/cpu_features.h"
#include "platform/system/cpu.h"

namespace {

std::uint32_t Up(std::uint32_t x) { return x > 0 ? x + 1 : 0; }

std::uint32_t Channel(std::uint32_t colour, int k) { return (colour >> (8 * k)) & 255u; }

// The colour of each row: per channel, 256 x top + y x step, where the step
// is (bottom - top) x 256 / height rounded toward zero; the colour is that
// over 256, rounded down.
class RowColours {
public:
    RowColours(std::uint32_t top, std::uint32_t bottom, std::int32_t height) {
        for (int k = 0; k < 4; ++k) {
            m_value[k] = static_cast<std::int32_t>(Channel(top, k)) * 256;
            m_step[k] = (static_cast<std::int32_t>(Channel(bottom, k)) - static_cast<std::int32_t>(Channel(top, k))) *
                        256 / height;
        }
    }
    std::uint32_t Current() const {
        std::uint32_t colour = 0;
        for (int k = 0; k < 4; ++k) colour |= static_cast<std::uint32_t>(m_value[k] >> 8) << (8 * k);
        return colour;
    }
    void NextRow() {
        for (int k = 0; k < 4; ++k) m_value[k] += m_step[k];
    }

private:
    std::int32_t m_value[4];
    std::int32_t m_step[4];
};

// 65536 / alpha for every alpha the blend reaches: da + sa - t lies within
// 0 ... 510 (sa and da at most 255, t at most da). Looked up, not divided:
// the division was most of a glyph's tint.
constexpr std::array<std::uint32_t, 511> kReciprocals = [] {
    std::array<std::uint32_t, 511> table{};
    for (std::uint32_t alpha = 1; alpha < table.size(); ++alpha) table[alpha] = 65536u / alpha;
    return table;
}();

// The colour of weight sa = up(colour alpha) x m / 256 over the pixel.
std::uint32_t BlendPixel(std::uint32_t d, std::uint32_t colour, std::uint32_t m) {
    const std::uint32_t da = d >> 24;
    const std::uint32_t sa = Up(colour >> 24) * m >> 8;
    const std::uint32_t t = Up(sa) * da >> 8;
    const std::uint32_t alpha = da + sa - t;
    if (alpha == 0) return d;
    const std::uint32_t reciprocal = kReciprocals[alpha];
    std::uint32_t out = alpha << 24;
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t dc = Channel(d, k);
        const std::uint32_t premultiplied = (Up(da) * dc >> 8) + (Up(sa) * Channel(colour, k) >> 8) - (Up(t) * dc >> 8);
        const std::uint32_t c = premultiplied * reciprocal >> 8;
        out |= (c > 255 ? 255 : c) << (8 * k);
    }
    return out;
}

std::uint32_t* RowAt(std::uint32_t* first, std::int32_t pitch, std::int32_t y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(first) +
                                            static_cast<std::ptrdiff_t>(y) * pitch);
}

#if defined(__SSE2__)
// BlendPixel on four pixels at once, to the bit. The per-pixel weights sit in
// 32-bit lanes, the channels of two pixels in 16-bit lanes; every product of
// the rule is at most 256 x 255 and fits 16 bits, except premultiplied x
// 65536 / alpha, which is split at its byte: p x (h x 256 + l) / 256 =
// p x h + p x l / 256, and p x h past 16 bits only ever clamps to 255.
// 65536 / alpha comes from a single-precision division: for alpha 1 ... 510
// its rounding error stays below the quotient's distance to the next
// integer, so truncating gives the integer quotient.
struct RowVectors {
    __m128i upColourAlpha;  // up(colour alpha) in each 32-bit lane
    __m128i colour;         // the colour's channels, twice, in 16-bit lanes
};

RowVectors RowVectorsOf(std::uint32_t colour) {
    return RowVectors{_mm_set1_epi32(static_cast<int>(Up(colour >> 24))),
                      _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), _mm_setzero_si128())};
}

// up(x) in each 32-bit lane.
__m128i Up4(__m128i x) { return _mm_sub_epi32(x, _mm_cmpgt_epi32(x, _mm_setzero_si128())); }

// The 32-bit lanes First and First + 1 (values below 65536), each across
// the four 16-bit lanes of its pixel.
template <int First>
__m128i Spread(__m128i v) {
    const __m128i pair = _mm_shuffle_epi32(v, First == 0 ? _MM_SHUFFLE(1, 1, 0, 0) : _MM_SHUFFLE(3, 3, 2, 2));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pair, 0), 0);
}

// The three colour channels of two pixels (the alpha lanes are dropped).
__m128i TintTwo(__m128i d, __m128i upDa, __m128i upSa, __m128i upT, __m128i high, __m128i lowShifted,
                __m128i colour) {
    const __m128i kept = _mm_srli_epi16(_mm_mullo_epi16(upDa, d), 8);
    const __m128i added = _mm_srli_epi16(_mm_mullo_epi16(upSa, colour), 8);
    const __m128i covered = _mm_srli_epi16(_mm_mullo_epi16(upT, d), 8);
    const __m128i premultiplied = _mm_sub_epi16(_mm_add_epi16(kept, added), covered);
    const __m128i fits = _mm_cmpeq_epi16(_mm_mulhi_epu16(premultiplied, high), _mm_setzero_si128());
    __m128i c = _mm_adds_epu16(_mm_mullo_epi16(premultiplied, high), _mm_mulhi_epu16(premultiplied, lowShifted));
    c = _mm_or_si128(c, _mm_andnot_si128(fits, _mm_set1_epi16(-1)));
    return _mm_sub_epi16(c, _mm_subs_epu16(c, _mm_set1_epi16(255)));
}

// Four pixels under coverages m (32-bit lanes); pixels of coverage 0 or of
// resulting alpha 0 stay as they are.
__m128i BlendFour(__m128i d, __m128i m, const RowVectors& row) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i da = _mm_srli_epi32(d, 24);
    const __m128i sa = _mm_srli_epi32(_mm_mullo_epi16(row.upColourAlpha, m), 8);
    const __m128i upSa = Up4(sa);
    const __m128i t = _mm_srli_epi32(_mm_mullo_epi16(upSa, da), 8);
    const __m128i alpha = _mm_sub_epi32(_mm_add_epi32(da, sa), t);
    const __m128i reciprocal = _mm_cvttps_epi32(_mm_div_ps(_mm_set1_ps(65536.0f), _mm_cvtepi32_ps(alpha)));
    const __m128i high = _mm_srli_epi32(reciprocal, 8);
    const __m128i lowShifted = _mm_slli_epi32(_mm_and_si128(reciprocal, _mm_set1_epi32(255)), 8);
    const __m128i upDa = Up4(da);
    const __m128i upT = Up4(t);
    const __m128i first = TintTwo(_mm_unpacklo_epi8(d, zero), Spread<0>(upDa), Spread<0>(upSa), Spread<0>(upT),
                                  Spread<0>(high), Spread<0>(lowShifted), row.colour);
    const __m128i second = TintTwo(_mm_unpackhi_epi8(d, zero), Spread<2>(upDa), Spread<2>(upSa), Spread<2>(upT),
                                   Spread<2>(high), Spread<2>(lowShifted), row.colour);
    const __m128i colours = _mm_and_si128(_mm_packus_epi16(first, second), _mm_set1_epi32(0x00FFFFFF));
    const __m128i blended = _mm_or_si128(colours, _mm_slli_epi32(alpha, 24));
    const __m128i keep = _mm_or_si128(_mm_cmpeq_epi32(m, zero), _mm_cmpeq_epi32(alpha, zero));
    return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, blended));
}
#endif

// Where a row's coverage comes from.
enum class CoverageKind { kMask8, kMask32, kFull };

#if defined(__x86_64__)
// BlendFour on eight pixels at once: each 128-bit half works its four pixels
// as BlendFour works them (every shuffle, unpack and pack of AVX2 stays
// within its half), so the bits are the same. Blocks of coverage 0 are
// skipped; under an opaque colour, pixels of coverage 255 become the colour,
// as the rule gives there (sa = 255, t = da, so the alpha is 255 and each
// premultiplied channel the colour's own, times 65536 / 255 over 256), which
// blocks of only 0 and 255 take without the division.
#define GRADIENT_AVX2 __attribute__((target("avx2")))

GRADIENT_AVX2 inline __m256i Up8(__m256i x) { return _mm256_sub_epi32(x, _mm256_cmpgt_epi32(x, _mm256_setzero_si256())); }

// Spread's result in one byte shuffle: the low 16 bits of 32-bit lanes First
// and First + 1 (which hold values below 65536) across four 16-bit lanes each.
template <int First>
GRADIENT_AVX2 inline __m256i Spread8(__m256i v) {
    constexpr char a = 4 * First, b = 4 * First + 1, c = 4 * First + 4, d = 4 * First + 5;
    const __m256i order = _mm256_setr_epi8(a, b, a, b, a, b, a, b, c, d, c, d, c, d, c, d,  //
                                           a, b, a, b, a, b, a, b, c, d, c, d, c, d, c, d);
    return _mm256_shuffle_epi8(v, order);
}

GRADIENT_AVX2 inline __m256i TintTwo8(__m256i d, __m256i upDa, __m256i upSa, __m256i upT, __m256i high,
                                      __m256i lowShifted, __m256i colour) {
    const __m256i kept = _mm256_srli_epi16(_mm256_mullo_epi16(upDa, d), 8);
    const __m256i added = _mm256_srli_epi16(_mm256_mullo_epi16(upSa, colour), 8);
    const __m256i covered = _mm256_srli_epi16(_mm256_mullo_epi16(upT, d), 8);
    const __m256i premultiplied = _mm256_sub_epi16(_mm256_add_epi16(kept, added), covered);
    const __m256i fits = _mm256_cmpeq_epi16(_mm256_mulhi_epu16(premultiplied, high), _mm256_setzero_si256());
    __m256i c = _mm256_adds_epu16(_mm256_mullo_epi16(premultiplied, high), _mm256_mulhi_epu16(premultiplied, lowShifted));
    c = _mm256_or_si256(c, _mm256_andnot_si256(fits, _mm256_set1_epi16(-1)));
    return _mm256_sub_epi16(c, _mm256_subs_epu16(c, _mm256_set1_epi16(255)));
}

GRADIENT_AVX2 inline __m256i BlendEight(__m256i d, __m256i m, __m256i upColourAlpha, __m256i colour) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i da = _mm256_srli_epi32(d, 24);
    const __m256i sa = _mm256_srli_epi32(_mm256_mullo_epi16(upColourAlpha, m), 8);
    const __m256i upSa = Up8(sa);
    const __m256i t = _mm256_srli_epi32(_mm256_mullo_epi16(upSa, da), 8);
    const __m256i alpha = _mm256_sub_epi32(_mm256_add_epi32(da, sa), t);
    const __m256i reciprocal =
        _mm256_cvttps_epi32(_mm256_div_ps(_mm256_set1_ps(65536.0f), _mm256_cvtepi32_ps(alpha)));
    const __m256i high = _mm256_srli_epi32(reciprocal, 8);
    const __m256i lowShifted = _mm256_slli_epi32(_mm256_and_si256(reciprocal, _mm256_set1_epi32(255)), 8);
    const __m256i upDa = Up8(da);
    const __m256i upT = Up8(t);
    const __m256i first = TintTwo8(_mm256_unpacklo_epi8(d, zero), Spread8<0>(upDa), Spread8<0>(upSa),
                                   Spread8<0>(upT), Spread8<0>(high), Spread8<0>(lowShifted), colour);
    const __m256i second = TintTwo8(_mm256_unpackhi_epi8(d, zero), Spread8<2>(upDa), Spread8<2>(upSa),
                                    Spread8<2>(upT), Spread8<2>(high), Spread8<2>(lowShifted), colour);
    const __m256i colours =
        _mm256_and_si256(_mm256_packus_epi16(first, second), _mm256_set1_epi32(0x00FFFFFF));
    const __m256i blended = _mm256_or_si256(colours, _mm256_slli_epi32(alpha, 24));
    const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi32(m, zero), _mm256_cmpeq_epi32(alpha, zero));
    return _mm256_blendv_epi8(blended, d, keep);
}

// The row's pixels from 0 in blocks of eight; returns where the blocks end.
template <CoverageKind Kind>
GRADIENT_AVX2 std::int32_t BlendRowAvx2(std::uint32_t* row, const void* coverage, std::int32_t width,
                                        std::uint32_t colour) {
    const __m256i upColourAlpha = _mm256_set1_epi32(static_cast<int>(Up(colour >> 24)));
    const __m256i colourLanes = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(colour)), _mm256_setzero_si256());
    const __m256i full = _mm256_set1_epi32(255);
    const bool opaque = (colour >> 24) == 255;
    const __m256i opaqueColour = _mm256_set1_epi32(static_cast<int>(colour | 0xFF000000u));
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i m = full;
        if constexpr (Kind == CoverageKind::kMask8) {
            m = _mm256_cvtepu8_epi32(_mm_loadl_epi64(
                reinterpret_cast<const __m128i*>(static_cast<const std::uint8_t*>(coverage) + x)));
        } else if constexpr (Kind == CoverageKind::kMask32) {
            m = _mm256_srli_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(static_cast<const std::uint32_t*>(coverage) + x)),
                24);
        }
        auto* pixels = reinterpret_cast<__m256i*>(row + x);
        if constexpr (Kind != CoverageKind::kFull) {
            if (_mm256_testz_si256(m, m)) continue;
        }
        if (opaque) {
            const __m256i covered = _mm256_cmpeq_epi32(m, full);
            if (_mm256_movemask_epi8(covered) == -1) {
                _mm256_storeu_si256(pixels, opaqueColour);
                continue;
            }
            // Coverage 0 keeps the pixel: blocks of only 0 and 255 need no
            // division either.
            const __m256i bare = _mm256_cmpeq_epi32(m, _mm256_setzero_si256());
            if (_mm256_movemask_epi8(_mm256_or_si256(covered, bare)) == -1) {
                _mm256_storeu_si256(pixels, _mm256_blendv_epi8(_mm256_loadu_si256(pixels), opaqueColour, covered));
                continue;
            }
        }
        _mm256_storeu_si256(pixels, BlendEight(_mm256_loadu_si256(pixels), m, upColourAlpha, colourLanes));
    }
    return x;
}

bool TintRunsAvx2() {
    static const bool avx2 = platform::SupportsAvx2();
    return avx2 && (CpuFeatureFlags & kCpuSse2) != 0;
}
#endif

// coverage(y, x) gives m, 0 to skip the pixel; coverage4(y, x) the four
// from x on in 32-bit lanes; rowStart(y) the row's first coverage for the
// eight-pixel steps; skipRow(colour) skips a row.
template <CoverageKind Kind, class Coverage, class Coverage4, class RowStart, class SkipRow>
void BlendRows(std::uint32_t* destination, std::int32_t pitch, std::int32_t width, std::int32_t height,
               std::uint32_t top, std::uint32_t bottom, Coverage coverage, [[maybe_unused]] Coverage4 coverage4,
               [[maybe_unused]] RowStart rowStart, SkipRow skipRow) {
    if (!destination || width < 1 || height < 1) return;
#if defined(__x86_64__)
    const bool avx2 = width >= 8 && TintRunsAvx2();
#endif
    RowColours colours(top, bottom, height);
    for (std::int32_t y = 0; y < height; ++y, colours.NextRow()) {
        const std::uint32_t colour = colours.Current();
        if (skipRow(colour)) continue;
        std::uint32_t* row = RowAt(destination, pitch, y);
        std::int32_t x = 0;
#if defined(__x86_64__)
        if (avx2) x = BlendRowAvx2<Kind>(row, rowStart(y), width, colour);
#endif
#if defined(__SSE2__)
        const RowVectors vectors = RowVectorsOf(colour);
        for (; x + 4 <= width; x += 4) {
            const __m128i m = coverage4(y, x);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(m, _mm_setzero_si128())) == 0xFFFF) continue;
            auto* pixels = reinterpret_cast<__m128i*>(row + x);
            _mm_storeu_si128(pixels, BlendFour(_mm_loadu_si128(pixels), m, vectors));
        }
#endif
        for (; x < width; ++x) {
            const std::uint32_t m = coverage(y, x);
            if (m != 0) row[x] = BlendPixel(row[x], colour, m);
        }
    }
}

template <class SkipRow>
void BlendMask8Rows(std::uint32_t* destination, std::int32_t pitch, const std::uint8_t* mask, std::int32_t width,
                    std::int32_t height, std::uint32_t topColour, std::uint32_t bottomColour, SkipRow skipRow) {
    if (!mask) return;
    auto at = [mask, width](std::int32_t y, std::int32_t x) { return mask + static_cast<std::size_t>(y) * width + x; };
    BlendRows<CoverageKind::kMask8>(
        destination, pitch, width, height, topColour, bottomColour,
        [at](std::int32_t y, std::int32_t x) { return static_cast<std::uint32_t>(*at(y, x)); },
        [at](std::int32_t y, std::int32_t x) {
#if defined(__SSE2__)
            std::int32_t four = 0;
            std::memcpy(&four, at(y, x), 4);
            const __m128i zero = _mm_setzero_si128();
            return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
#else
            return at(y, x);
#endif
        },
        [at](std::int32_t y) { return static_cast<const void*>(at(y, 0)); }, skipRow);
}

}  // namespace

void BlendMaskGradient8(std::uint32_t* destination, std::int32_t pitch, const std::uint8_t* mask,
                        std::int32_t width, std::int32_t height, std::uint32_t topColour, std::uint32_t bottomColour) {
    BlendMask8Rows(destination, pitch, mask, width, height, topColour, bottomColour,
                   [](std::uint32_t) { return false; });
}

void BlendCoverageGradient8(std::uint32_t* destination, std::int32_t pitch, const std::uint8_t* mask,
                            std::int32_t width, std::int32_t height, std::uint32_t topColour,
                            std::uint32_t bottomColour) {
    BlendMask8Rows(destination, pitch, mask, width, height, topColour, bottomColour,
                   [](std::uint32_t colour) { return (colour >> 24) == 0; });
}

void BlendMaskGradient32(std::uint32_t* destination, std::int32_t pitch, const std::uint32_t* source,
                         std::int32_t width, std::int32_t height, std::uint32_t topColour,
                         std::uint32_t bottomColour) {
    if (!source) return;
    auto at = [source, width](std::int32_t y, std::int32_t x) {
        return source + static_cast<std::size_t>(y) * width + x;
    };
    BlendRows<CoverageKind::kMask32>(
        destination, pitch, width, height, topColour, bottomColour,
        [at](std::int32_t y, std::int32_t x) { return *at(y, x) >> 24; },
        [at](std::int32_t y, std::int32_t x) {
#if defined(__SSE2__)
            return _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at(y, x))), 24);
#else
            return at(y, x);
#endif
        },
        [at](std::int32_t y) { return static_cast<const void*>(at(y, 0)); },
        [](std::uint32_t colour) { return (colour >> 24) == 0; });
}

void BlendGradient(std::uint32_t* destination, std::int32_t pitch, std::int32_t width, std::int32_t height,
                   std::uint32_t topColour, std::uint32_t bottomColour) {
    BlendRows<CoverageKind::kFull>(
        destination, pitch, width, height, topColour, bottomColour, [](std::int32_t, std::int32_t) { return 255u; },
        [](std::int32_t, std::int32_t) {
#if defined(__SSE2__)
            return _mm_set1_epi32(255);
#else
            return 0;
#endif
        },
        [](std::int32_t) { return static_cast<const void*>(nullptr); }, [](std::uint32_t) { return false; });
}

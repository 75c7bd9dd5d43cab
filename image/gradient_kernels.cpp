#include "image/gradient_kernels.h"

#include <array>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// coverage(y, x) gives m, 0 to skip the pixel; coverage4(y, x) the four
// from x on in 32-bit lanes; skipRow(colour) skips a row.
template <class Coverage, class Coverage4, class SkipRow>
void BlendRows(std::uint32_t* destination, std::int32_t pitch, std::int32_t width, std::int32_t height,
               std::uint32_t top, std::uint32_t bottom, Coverage coverage, [[maybe_unused]] Coverage4 coverage4,
               SkipRow skipRow) {
    if (!destination || width < 1 || height < 1) return;
    RowColours colours(top, bottom, height);
    for (std::int32_t y = 0; y < height; ++y, colours.NextRow()) {
        const std::uint32_t colour = colours.Current();
        if (skipRow(colour)) continue;
        std::uint32_t* row = RowAt(destination, pitch, y);
        std::int32_t x = 0;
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

}  // namespace

void BlendMaskGradient8(std::uint32_t* destination, std::int32_t pitch, const std::uint8_t* mask,
                        std::int32_t width, std::int32_t height, std::uint32_t topColour, std::uint32_t bottomColour) {
    if (!mask) return;
    auto at = [mask, width](std::int32_t y, std::int32_t x) { return mask + static_cast<std::size_t>(y) * width + x; };
    BlendRows(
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
        [](std::uint32_t) { return false; });
}

void BlendMaskGradient32(std::uint32_t* destination, std::int32_t pitch, const std::uint32_t* source,
                         std::int32_t width, std::int32_t height, std::uint32_t topColour,
                         std::uint32_t bottomColour) {
    if (!source) return;
    auto at = [source, width](std::int32_t y, std::int32_t x) {
        return source + static_cast<std::size_t>(y) * width + x;
    };
    BlendRows(
        destination, pitch, width, height, topColour, bottomColour,
        [at](std::int32_t y, std::int32_t x) { return *at(y, x) >> 24; },
        [at](std::int32_t y, std::int32_t x) {
#if defined(__SSE2__)
            return _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at(y, x))), 24);
#else
            return at(y, x);
#endif
        },
        [](std::uint32_t colour) { return (colour >> 24) == 0; });
}

void BlendGradient(std::uint32_t* destination, std::int32_t pitch, std::int32_t width, std::int32_t height,
                   std::uint32_t topColour, std::uint32_t bottomColour) {
    BlendRows(
        destination, pitch, width, height, topColour, bottomColour, [](std::int32_t, std::int32_t) { return 255u; },
        [](std::int32_t, std::int32_t) {
#if defined(__SSE2__)
            return _mm_set1_epi32(255);
#else
            return 0;
#endif
        },
        [](std::uint32_t) { return false; });
}

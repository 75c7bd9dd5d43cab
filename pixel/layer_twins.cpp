#include "pixel/layer_twins.h"

#if defined(__x86_64__)

#include <emmintrin.h>

#include "pixel/pixel_tables.h"

namespace {

using std::uint32_t;

// A register of two pixels in 16-bit lanes: blue, green, red, alpha of the
// first pixel in lanes 0-3, of the second in lanes 4-7.
using Lanes = __m128i;

Lanes ColourLanes() { return _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1); }

// w = sA >> 1, or ((sA >> 1) * op) >> 8, in every lane of its pixel; 0 in
// the alpha lanes when the destination keeps its alpha.
template <bool kOpacity, bool kDestAlpha>
Lanes Weights(Lanes s, __m128i opacity) {
    const Lanes alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    Lanes w = _mm_srli_epi16(alpha, 1);
    if constexpr (kOpacity) w = _mm_srli_epi16(_mm_mullo_epi16(w, opacity), 8);
    if constexpr (kDestAlpha) w = _mm_and_si128(w, ColourLanes());
    return w;
}

// d + floor((r - d) * w / 128): the product stays within 257 * 127, and the
// arithmetic shift rounds down.
Lanes BlendBack(Lanes d, Lanes r, Lanes w) {
    return _mm_add_epi16(d, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(r, d), w), 7));
}

Lanes Select(Lanes mask, Lanes ifSet, Lanes ifClear) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// floor(a * b / 2^shift) of two bytes: the product taken as unsigned 16 bits.
template <int kShift>
Lanes ProductShifted(Lanes a, Lanes b) {
    return _mm_srli_epi16(_mm_mullo_epi16(a, b), kShift);
}

// Overlay's two halves, chosen by `decider`: below 128 floor(s * d / 128),
// else 2 * (s + d) - floor(s * d / 128) - 255 (up to 257).
Lanes OverlayOf(Lanes s, Lanes d, Lanes decider) {
    const Lanes product = ProductShifted<7>(s, d);
    const Lanes upper =
        _mm_sub_epi16(_mm_sub_epi16(_mm_slli_epi16(_mm_add_epi16(s, d), 1), product), _mm_set1_epi16(255));
    return Select(_mm_cmpgt_epi16(decider, _mm_set1_epi16(127)), upper, product);
}

enum class Kind {
    Computed,          // r from s and d in the lanes, then blended back
    Table,             // r read from a mode table per colour byte, sA the alpha target
    ScaledDodge,       // the colour-dodge table at the scaled source, stored directly
    ScaledDifference,  // |d - scaled source|, stored directly
};

namespace twin_mode {

struct Normal {
    static constexpr Kind kKind = Kind::Computed;
    static Lanes R(Lanes s, Lanes) { return s; }
};
struct Add {
    static constexpr Kind kKind = Kind::Computed;
    static Lanes R(Lanes s, Lanes d) { return _mm_min_epi16(_mm_add_epi16(s, d), _mm_set1_epi16(255)); }
};
struct LinearBurn {
    static constexpr Kind kKind = Kind::Computed;
    static Lanes R(Lanes s, Lanes d) {
        return _mm_max_epi16(_mm_sub_epi16(_mm_add_epi16(s, d), _mm_set1_epi16(255)), _mm_setzero_si128());
    }
};
struct Multiply {
    static constexpr Kind kKind = Kind::Computed;
    static Lanes R(Lanes s, Lanes d) { return ProductShifted<8>(s, d); }
};
struct Screen {
    static constexpr Kind kKind = Kind::Computed;
    static Lanes R(Lanes s, Lanes d) { return _mm_sub_epi16(_mm_add_epi16(s, d), ProductShifted<8>(s, d)); }
};
struct Overlay {
    static constexpr Kind kKind = Kind::Computed;
    static Lanes R(Lanes s, Lanes d) { return OverlayOf(s, d, d); }
};
struct HardLight {
    static constexpr Kind kKind = Kind::Computed;
    static Lanes R(Lanes s, Lanes d) { return OverlayOf(s, d, s); }
};
struct SoftLight {
    static constexpr Kind kKind = Kind::Table;
    static constexpr const std::uint8_t (&kTable)[256][256] = SoftLightTable;
};
struct ColorDodge {
    static constexpr Kind kKind = Kind::Table;
    static constexpr const std::uint8_t (&kTable)[256][256] = ColorDodgeTable;
};
struct ColorDodgePremul {
    static constexpr Kind kKind = Kind::ScaledDodge;
};
struct ColorBurn {
    static constexpr Kind kKind = Kind::Table;
    static constexpr const std::uint8_t (&kTable)[256][256] = ColorBurnTable;
};
struct Lighten {
    static constexpr Kind kKind = Kind::Computed;
    static Lanes R(Lanes s, Lanes d) { return _mm_max_epi16(s, d); }
};
struct Darken {
    static constexpr Kind kKind = Kind::Computed;
    static Lanes R(Lanes s, Lanes d) { return _mm_min_epi16(s, d); }
};
struct Difference {
    static constexpr Kind kKind = Kind::Computed;
    static Lanes R(Lanes s, Lanes d) { return _mm_max_epi16(_mm_sub_epi16(s, d), _mm_sub_epi16(d, s)); }
};
struct DifferencePremul {
    static constexpr Kind kKind = Kind::ScaledDifference;
};
// r = s + d - floor(s * d / 128): r - d runs from -253 to 255.
struct Exclusion {
    static constexpr Kind kKind = Kind::Computed;
    static Lanes R(Lanes s, Lanes d) { return _mm_sub_epi16(_mm_add_epi16(s, d), ProductShifted<7>(s, d)); }
};

}  // namespace twin_mode

// Four pixels of a table mode's r: the table entry at (source byte,
// destination byte) for each colour byte, the source alpha as alpha.
template <typename Mode>
__m128i TableTargets(__m128i s, __m128i d) {
    alignas(16) uint32_t sp[4], dp[4], r[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sp), s);
    _mm_store_si128(reinterpret_cast<__m128i*>(dp), d);
    for (int i = 0; i < 4; ++i) {
        uint32_t out = sp[i] & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
            out |= static_cast<uint32_t>(Mode::kTable[sp[i] >> shift & 0xFF][dp[i] >> shift & 0xFF]) << shift;
        r[i] = out;
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(r));
}

// Four pixels of colour dodge premul from the scaled source bytes: the table
// entry at (scaled byte, destination byte) per colour byte; the scaled source
// alpha, or the destination's alpha in the Da forms.
template <bool kDestAlpha>
__m128i ScaledDodge(__m128i scaled, __m128i d) {
    alignas(16) uint32_t sp[4], dp[4], out[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sp), scaled);
    _mm_store_si128(reinterpret_cast<__m128i*>(dp), d);
    for (int i = 0; i < 4; ++i) {
        uint32_t pixel = (kDestAlpha ? dp[i] : sp[i]) & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
            pixel |= static_cast<uint32_t>(ColorDodgeTable[sp[i] >> shift & 0xFF][dp[i] >> shift & 0xFF]) << shift;
        out[i] = pixel;
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(out));
}

// Four pixels of source over four of destination (bytes B, G, R, A each).
template <typename Mode, bool kOpacity, bool kDestAlpha>
__m128i LayerPixels4(__m128i s, __m128i d, __m128i opacity) {
    const __m128i zero = _mm_setzero_si128();
    const Lanes sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
    const Lanes dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
    const Lanes wLo = Weights<kOpacity, kDestAlpha>(sLo, opacity);
    const Lanes wHi = Weights<kOpacity, kDestAlpha>(sHi, opacity);
    if constexpr (Mode::kKind == Kind::Computed) {
        return _mm_packus_epi16(BlendBack(dLo, Mode::R(sLo, dLo), wLo), BlendBack(dHi, Mode::R(sHi, dHi), wHi));
    } else if constexpr (Mode::kKind == Kind::Table) {
        const __m128i r = TableTargets<Mode>(s, d);
        return _mm_packus_epi16(BlendBack(dLo, _mm_unpacklo_epi8(r, zero), wLo),
                                BlendBack(dHi, _mm_unpackhi_epi8(r, zero), wHi));
    } else {
        const Lanes pLo = ProductShifted<7>(sLo, wLo), pHi = ProductShifted<7>(sHi, wHi);
        if constexpr (Mode::kKind == Kind::ScaledDodge) {
            return ScaledDodge<kDestAlpha>(_mm_packus_epi16(pLo, pHi), d);
        } else {
            const Lanes outLo = _mm_max_epi16(_mm_sub_epi16(dLo, pLo), _mm_sub_epi16(pLo, dLo));
            const Lanes outHi = _mm_max_epi16(_mm_sub_epi16(dHi, pHi), _mm_sub_epi16(pHi, dHi));
            return _mm_packus_epi16(outLo, outHi);
        }
    }
}

// Groups of four pixels, then the rest one at a time; every load and store
// lies inside the row.
template <typename Mode, bool kOpacity, bool kDestAlpha>
void LayerTwinRow(uint32_t* dst, const uint32_t* src, int count, int opacity) {
    const int op = opacity < 0 ? 0 : opacity > 255 ? 255 : opacity;
    const __m128i opacityLanes = _mm_set1_epi16(static_cast<short>(op));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i out = LayerPixels4<Mode, kOpacity, kDestAlpha>(s, d, opacityLanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    for (; i < count; ++i) {
        const __m128i s = _mm_cvtsi32_si128(static_cast<int>(src[i]));
        const __m128i d = _mm_cvtsi32_si128(static_cast<int>(dst[i]));
        const __m128i out = LayerPixels4<Mode, kOpacity, kDestAlpha>(s, d, opacityLanes);
        dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(out));
    }
}

}  // namespace

#define PIXEL_DEFINE_LAYER_TWINS(mode)                                                                     \
    void Layer##mode##LineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {                   \
        LayerTwinRow<twin_mode::mode, false, false>(dst, src, count, 255);                                 \
    }                                                                                                      \
    void Layer##mode##OpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {   \
        LayerTwinRow<twin_mode::mode, true, false>(dst, src, count, opacity);                              \
    }                                                                                                      \
    void Layer##mode##DaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count) {                 \
        LayerTwinRow<twin_mode::mode, false, true>(dst, src, count, 255);                                  \
    }                                                                                                      \
    void Layer##mode##DaOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) { \
        LayerTwinRow<twin_mode::mode, true, true>(dst, src, count, opacity);                               \
    }
PIXEL_LAYER_MODES(PIXEL_DEFINE_LAYER_TWINS)
#undef PIXEL_DEFINE_LAYER_TWINS

#endif  // __x86_64__

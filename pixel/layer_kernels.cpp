#include "pixel/layer_kernels.h"

#include "pixel/packed.h"
#include "pixel/pixel_helpers.h"
#include "pixel/pixel_tables.h"

namespace {

using std::uint32_t;

uint32_t ClampedOpacity(int opacity) { return static_cast<uint32_t>(opacity < 0 ? 0 : opacity > 255 ? 255 : opacity); }

// f(s, d) on the blue, green and red bytes; alpha byte 0.
template <typename F>
uint32_t PerChannel(uint32_t s, uint32_t d, F f) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int value = f(static_cast<int>(s >> shift & 0xFF), static_cast<int>(d >> shift & 0xFF));
        out |= static_cast<uint32_t>(value) << shift;
    }
    return out;
}

// Each mode gives the colour bytes (alpha 0) of s composed onto d at the
// effective alpha a (0..255), in one of three forms.
namespace layer_mode {

// Mixed: the result r of every channel, then d + floor((r - d) * a / 256),
// two channels per multiplication.
struct Normal {
    static uint32_t Result(uint32_t s, uint32_t) { return s; }
};
struct Add {
    static uint32_t Result(uint32_t s, uint32_t d) { return packed::SatAdd(s, d); }
};
struct LinearBurn {
    static uint32_t Result(uint32_t s, uint32_t d) { return packed::SumSub255(s, d); }
};
struct Multiply {
    static uint32_t Result(uint32_t s, uint32_t d) {
        return PerChannel(s, d, [](int sc, int dc) { return sc * dc >> 8; });
    }
};
struct Overlay {
    static uint32_t Result(uint32_t s, uint32_t d) {
        return PerChannel(s, d, [](int sc, int dc) { return OverlayTable[sc][dc]; });
    }
};
// The overlay table read the other way round: the source byte decides.
struct HardLight {
    static uint32_t Result(uint32_t s, uint32_t d) {
        return PerChannel(s, d, [](int sc, int dc) { return OverlayTable[dc][sc]; });
    }
};
struct SoftLight {
    static uint32_t Result(uint32_t s, uint32_t d) {
        return PerChannel(s, d, [](int sc, int dc) { return SoftLightTable[sc][dc]; });
    }
};
struct ColorDodge {
    static uint32_t Result(uint32_t s, uint32_t d) {
        return PerChannel(s, d, [](int sc, int dc) { return ColorDodgeTable[sc][dc]; });
    }
};
struct ColorBurn {
    static uint32_t Result(uint32_t s, uint32_t d) {
        return PerChannel(s, d, [](int sc, int dc) { return ColorBurnTable[sc][dc]; });
    }
};
struct Lighten {
    static uint32_t Result(uint32_t s, uint32_t d) { return packed::ByteMax(s, d); }
};
struct Darken {
    static uint32_t Result(uint32_t s, uint32_t d) { return packed::ByteMin(s, d); }
};
// One of the two saturated differences is 0 in every byte.
struct Difference {
    static uint32_t Result(uint32_t s, uint32_t d) { return packed::SatSub(s, d) | packed::SatSub(d, s); }
};

template <typename Mode>
struct Mixed {
    static constexpr bool kKeepsAlpha = false;
    static uint32_t Colour(uint32_t s, uint32_t d, uint32_t a) { return packed::Mix(d, Mode::Result(s, d), a); }
};

// Difference form: d + floor((s - q) * a / 256), the mixed form written with
// r - d = s - q, so r itself (256 for screen at s = d = 255) is never formed.
// q = floor(s * d / 2^shift): up to 254 for screen, 508 for exclusion, where
// s - q goes negative.
template <int kShift>
struct DifferenceForm {
    static constexpr bool kKeepsAlpha = false;
    static uint32_t Colour(uint32_t s, uint32_t d, uint32_t a) {
        return PerChannel(s, d, [a](int sc, int dc) {
            const int q = sc * dc >> kShift;
            return dc + ((sc - q) * static_cast<int>(a) >> 8);
        });
    }
};
using Screen = DifferenceForm<8>;
using Exclusion = DifferenceForm<7>;

// Direct: the source byte scaled by the alpha, then the result stored as it
// is; the alpha enters only through the scaled byte.
struct ColorDodgePremul {
    static constexpr bool kKeepsAlpha = false;
    static uint32_t Colour(uint32_t s, uint32_t d, uint32_t a) {
        return PerChannel(s, d, [a](int sc, int dc) { return ColorDodgeTable[sc * static_cast<int>(a) >> 8][dc]; });
    }
};
struct DifferencePremul {
    static constexpr bool kKeepsAlpha = true;  // in every variant
    static uint32_t Colour(uint32_t s, uint32_t d, uint32_t a) {
        return PerChannel(s, d, [a](int sc, int dc) {
            const int scaled = sc * static_cast<int>(a) >> 8;
            return scaled > dc ? scaled - dc : dc - scaled;
        });
    }
};

}  // namespace layer_mode

template <typename Form, bool kOpacity, bool kDestAlpha>
void LayerRow(uint32_t* dst, const uint32_t* src, int count, int opacity) {
    const uint32_t op = ClampedOpacity(opacity);
    const uint32_t keptAlpha = kDestAlpha || Form::kKeepsAlpha ? packed::kAlpha : 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t s = src[i];
        const uint32_t d = dst[i];
        const uint32_t a = kOpacity ? AlphaOf(s) * op >> 8 : AlphaOf(s);
        dst[i] = Form::Colour(s, d, a) | (d & keptAlpha);
    }
}

// The form each mode is computed in.
template <typename Mode>
struct FormOf {
    using Type = layer_mode::Mixed<Mode>;
};
template <int kShift>
struct FormOf<layer_mode::DifferenceForm<kShift>> {
    using Type = layer_mode::DifferenceForm<kShift>;
};
template <>
struct FormOf<layer_mode::ColorDodgePremul> {
    using Type = layer_mode::ColorDodgePremul;
};
template <>
struct FormOf<layer_mode::DifferencePremul> {
    using Type = layer_mode::DifferencePremul;
};

}  // namespace

#define PIXEL_DEFINE_LAYER_KERNELS(mode)                                                      \
    void Layer##mode##Line(uint32_t* dst, const uint32_t* src, int count) {                   \
        LayerRow<FormOf<layer_mode::mode>::Type, false, false>(dst, src, count, 255);         \
    }                                                                                         \
    void Layer##mode##OpaLine(uint32_t* dst, const uint32_t* src, int count, int opacity) {   \
        LayerRow<FormOf<layer_mode::mode>::Type, true, false>(dst, src, count, opacity);      \
    }                                                                                         \
    void Layer##mode##DaLine(uint32_t* dst, const uint32_t* src, int count) {                 \
        LayerRow<FormOf<layer_mode::mode>::Type, false, true>(dst, src, count, 255);          \
    }                                                                                         \
    void Layer##mode##DaOpaLine(uint32_t* dst, const uint32_t* src, int count, int opacity) { \
        LayerRow<FormOf<layer_mode::mode>::Type, true, true>(dst, src, count, opacity);       \
    }
PIXEL_LAYER_MODES(PIXEL_DEFINE_LAYER_KERNELS)
#undef PIXEL_DEFINE_LAYER_KERNELS

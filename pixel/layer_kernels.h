// The layer blend modes, methods 16 to 31 of the rectangle blit: per colour
// channel a mode gives a result from the source and destination bytes, and
// that result is mixed into the destination by the source alpha (times a
// constant opacity in the Opa forms). Four kernels per mode:
//   Layer<Mode>Line       (dst, src, count)           destination without alpha
//   Layer<Mode>OpaLine    (dst, src, count, opacity)  the same at an opacity
//   Layer<Mode>DaLine     (dst, src, count)           destination with alpha
//   Layer<Mode>DaOpaLine  (dst, src, count, opacity)  both
// The plain and Opa kernels write alpha 0 (LayerDifferencePremul keeps the
// destination's), the Da kernels keep the destination's alpha. An opacity
// outside 0..255 counts as the nearest end. The source may be the
// destination row itself.
#pragma once

#include <cstdint>

// The sixteen modes in method order, 16 to 31.
// clang-format off
#define PIXEL_LAYER_MODES(X) \
    X(Normal) X(Add) X(LinearBurn) X(Multiply) X(Screen) X(Overlay) X(HardLight) X(SoftLight) \
    X(ColorDodge) X(ColorDodgePremul) X(ColorBurn) X(Lighten) X(Darken) X(Difference) X(DifferencePremul) \
    X(Exclusion)
// clang-format on

#define PIXEL_DECLARE_LAYER_KERNELS(mode)                                                            \
    void Layer##mode##Line(std::uint32_t* dst, const std::uint32_t* src, int count);                 \
    void Layer##mode##OpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity); \
    void Layer##mode##DaLine(std::uint32_t* dst, const std::uint32_t* src, int count);               \
    void Layer##mode##DaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
PIXEL_LAYER_MODES(PIXEL_DECLARE_LAYER_KERNELS)
#undef PIXEL_DECLARE_LAYER_KERNELS

// The processor-specific twins of the 64 layer kernels (x86-64 only),
// installed under the MMX bit: Layer<Mode>LineMmx, ...OpaLineMmx,
// ...DaLineMmx, ...DaOpaLineMmx, with the arguments of the kernels they
// replace.
//
// They compute in 16-bit lanes with a 7-bit weight and give, pixel for pixel,
// results of their own:
//  - weight w = sA >> 1, or ((sA >> 1) * opacity) >> 8 at an opacity (the
//    opacity clamped to 0..255);
//  - out = d + floor((r - d) * w / 128), clamped to 0..255, on the colour
//    bytes, where overlay and hard light compute r directly (up to 257) and
//    soft light, colour dodge and colour burn read the mode tables;
//  - the alpha byte goes through the same steps (with sA as the target for
//    the table modes) in the plain and Opa forms, and is kept in the Da forms;
//  - colour dodge premul and difference premul scale the source by w / 128
//    and store the result without blending back.
// No pixel takes a shortcut, so a pixel's bytes never depend on where it
// lies in the row.
#pragma once

#include <cstdint>

#include "pixel/layer_kernels.h"

#define PIXEL_DECLARE_LAYER_TWINS(mode)                                                                 \
    void Layer##mode##LineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);                 \
    void Layer##mode##OpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity); \
    void Layer##mode##DaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);               \
    void Layer##mode##DaOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
PIXEL_LAYER_MODES(PIXEL_DECLARE_LAYER_TWINS)
#undef PIXEL_DECLARE_LAYER_TWINS

// The overlay twins again with AVX2, giving the same bits; installed in their
// place where the platform says AVX2 code may run.
void LayerOverlayLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count);
void LayerOverlayOpaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void LayerOverlayDaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count);
void LayerOverlayDaOpaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);

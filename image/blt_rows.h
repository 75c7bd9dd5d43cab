// The unscaled rows of the blit kernels, in a portable form and an SSE2 form
// that gives the same bytes. The kernels take
// the SSE2 forms when the pixel library's feature word has SSE2 (so the
// engine's SSE switch turns them off too), and on top of those the AVX2
// forms where the processor runs AVX2 code.
#pragma once

#include <cstdint>

#include "pixel/kernel_types.h"

// (destination, source, count, opacity); the rows of opacity 255 ignore it.
struct BltRowSet {
    BlendOpaKernel argb;     // BltArgb
    BlendOpaKernel argbOpa;  // BltArgbOpa
    BlendOpaKernel xrgbOpa;  // BltXrgbOpa
    BlendOpaKernel xrgbAdd;  // BltXrgbAdd
    BlendOpaKernel argbAdd;  // BltArgbAdd
    // Destinations with alpha: the over rule.
    BlendOpaKernel argbDa;     // BltArgbDa
    BlendOpaKernel argbDaOpa;  // BltArgbDaOpa
    BlendOpaKernel xrgbDa;     // BltXrgbDa
    BlendOpaKernel xrgbDaOpa;  // BltXrgbDaOpa
};

const BltRowSet& PortableBltRows();
// Null where SSE2 code cannot run.
const BltRowSet* Sse2BltRows();
// The SSE2 set with AVX2 bodies where there are any; null off x86-64. Its
// AVX2 bodies run only where the platform says AVX2 code may run.
const BltRowSet* Avx2BltRows();
// The set the kernels use now.
const BltRowSet& ChosenBltRows();
// Whether the kernels take their SSE2 forms now.
bool PictureBltUsesSse2();

// A row of a picture mixed in at an opacity with a colour added over it:
// each pixel LaneMixPixel(d, s, opacity) (1..254), then each byte plus the
// same byte of `added`, saturating at 255 (`added` has byte 3 zero, so the
// destination's byte 3 is only mixed). With `added` 0 it is the opacity row.
using MixAddRowKernel = void (*)(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity,
                                 std::uint32_t added);
// Each byte of the row plus the same byte of `added`, saturating.
using AddRowKernel = void (*)(std::uint32_t* dst, int count, std::uint32_t added);

struct MixAddRows {
    MixAddRowKernel mixAdd;
    AddRowKernel add;
};

const MixAddRows& PortableMixAddRows();
// Null off x86-64 (the AVX2 forms, as above, only where AVX2 code may run).
const MixAddRows* Sse2MixAddRows();
const MixAddRows* Avx2MixAddRows();
// The forms the blits would take now (decide once per frame, not per row).
const MixAddRows& ChosenMixAddRows();

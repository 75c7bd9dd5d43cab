// The unscaled rows of the blit kernels, in a portable form and an SSE2 form
// that gives the same bytes. The kernels take
// the SSE2 forms when the pixel library's feature word has SSE2 (so the
// engine's SSE switch turns them off too).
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
// The SSE2 set with AVX2 forms of some rows; null where AVX2 code cannot be
// built. Run only where the processor and the system allow AVX2.
const BltRowSet* Avx2BltRows();
// The set the kernels use now.
const BltRowSet& ChosenBltRows();
// Whether the kernels take their SSE2 forms now.
bool PictureBltUsesSse2();

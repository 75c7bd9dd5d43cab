// The row steppers of the scaled blit: they walk the destination rows of a
// clipped area and call one scaled kernel per row.
//
// Positions are 16.16 source positions of the area's first pixel (start x,
// start y) and signed steps per destination pixel and row. The bilinear
// steppers also take the whole, unclipped, normalised extents of the two
// rectangles (to centre the samples) and the bound rectangle that sampling
// stays inside; they give the pixels whose pair of columns would leave the
// bound an edge colour mixed vertically only, and hand the rest to the kernel.
#pragma once

#include <cstdint>

#include "pixel/kernel_types.h"
#include "pixel/pixel_view.h"

// Where a stepper writes and reads.
struct StretchArea {
    std::int32_t startX = 0;  // 16.16
    std::int32_t startY = 0;  // 16.16
    std::int32_t width = 0;   // destination pixels per row
    std::int32_t height = 0;  // destination rows
    std::uint32_t* dstRow = nullptr;
    std::int32_t dstPitch = 0;
    std::int32_t stepX = 0;  // 16.16, negative when mirrored
    std::int32_t stepY = 0;
    const std::uint32_t* srcPixels = nullptr;  // the source picture's first pixel
    std::int32_t srcPitch = 0;
};

// The unclipped extents and the bound of a bilinear stepper.
struct BilinearFrame {
    std::int32_t srcWidth = 0;
    std::int32_t srcHeight = 0;
    std::int32_t dstWidth = 0;
    std::int32_t dstHeight = 0;
    PixelRect bound;
};

// The source rows the bilinear stepper will give its kernel for the next
// destination row, set before each call where destination rows share no
// source row (each such row starts on two rows nothing has read yet); the
// last row's call names none. A kernel body may ask for their lines at the
// columns it is reading, so they arrive while this row is drawn; nothing is
// read or written through them, and no pixel depends on them.
struct BilinearRowsAhead {
    const std::uint32_t* upper = nullptr;
    const std::uint32_t* lower = nullptr;
};
extern thread_local BilinearRowsAhead g_bilinearRowsAhead;

// Point sampling: kernel(row, width, source row of start y >> 16, start x,
// step x[, opacity]) for each row, start y growing by step y.
void StretchRows(StretchKernel kernel, const StretchArea& area);
void StretchRowsOpa(StretchOpaKernel kernel, std::int32_t opacity, const StretchArea& area);

// Bilinear sampling. The edge pixels become the edge colour E (Copy), move
// towards it by the opacity on all four channels (CopyOpa), or take E as a
// premultiplied pixel over them (PremulAlpha, PremulAlphaOpa with E scaled
// by the opacity first).
// The copy's sample is separable: where destination rows share source rows
// (steps below two rows), each source row's horizontal lerps are made once
// with the kernel given that row as both rows, and kept; each destination row
// is then the kernel's own vertical lerp of two kept rows, walked one pixel
// a step from a whole pixel (no horizontal weight), bit for bit its sample.
void StretchRowsBilinearCopy(BilinearKernel kernel, const BilinearFrame& frame, const StretchArea& area);
void StretchRowsBilinearCopyOpa(BilinearOpaKernel kernel, std::int32_t opacity, const BilinearFrame& frame,
                                const StretchArea& area);
// PremulAlpha shares rows as Copy does: the rows' lerps made with the copy
// kernel `sample` (the same sample), the kernel laying the vertical lerps
// over.
void StretchRowsBilinearPremulAlpha(BilinearKernel kernel, BilinearKernel sample, const BilinearFrame& frame,
                                    const StretchArea& area);
void StretchRowsBilinearPremulAlphaOpa(BilinearOpaKernel kernel, std::int32_t opacity, const BilinearFrame& frame,
                                       const StretchArea& area);

// The bilinear centring of a start position on one axis, for full source
// extent s, full destination extent d and signed step k: the samples sit
// at the centres of the destination pixels mapped into the source.
std::int64_t CentredStart(std::int64_t position, std::int64_t s, std::int64_t d, std::int64_t k);

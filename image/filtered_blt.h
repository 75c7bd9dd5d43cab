// Mode 2 of the picture blit onto a destination without alpha: the source
// rectangle scaled with bilinear filtering, stepping in 16.16 fixed point; a
// negative size (of the destination or of the source rectangle) mirrors.
// When the destination size equals the source rectangle's, the blit is
// mode 0's.
//
// Every read stays inside the source picture: a mirrored axis steps as a
// forward blit over the mirrored source, the neighbour beyond the source's
// last column is that column itself, and the row below the last one is never
// read.
#pragma once

#include <cstdint>

#include "image/blt_geometry.h"

void FilteredBlt(const SurfaceBase& dst, const SurfaceBase& src, bool sourceHasAlpha, std::uint32_t opacity,
                 std::int32_t x, std::int32_t y, const KLibRect* sourceRect, const KLibSize* size,
                 const KLibRect* clip);

// One axis of a filtered blit: which source pixels the destination's
// `count` pixels from `destStart` sample. The source index starts at
// `first` and, per destination pixel, moves by `step` whole pixels and
// `remainder`/65536 of one, the fraction carried by `error` (kept in
// -65536..-1; (error >> 8) & 255 is the weight of the next pixel). A mirrored
// axis counts its index from the source rectangle's far edge: the source
// pixel of index i is `mirrorBase` - i.
struct FilteredAxis {
    std::int32_t destStart = 0;
    std::int32_t count = 0;
    std::int32_t first = 0;
    std::int32_t step = 0;
    std::int32_t remainder = 0;
    std::int32_t error = 0;
    bool mirrored = false;
    std::int32_t mirrorBase = 0;
    // A forward axis of rows: the upper row that stands in once the walk
    // meets the source's last row (the one used for the row before).
    std::int32_t previousUpper = 0;
};

// The axis for source span [sourceStart, sourceEnd) (either order) drawn over
// `size` destination pixels from `position` (a negative size mirrors),
// clipped to [clipStart, clipEnd). False when nothing is drawn. The source
// span must lie inside [0, sourceLimit).
bool SetupFilteredAxis(FilteredAxis& axis, std::int64_t sourceStart, std::int64_t sourceEnd, std::int64_t position,
                       std::int64_t size, std::int64_t clipStart, std::int64_t clipEnd, std::int32_t sourceLimit);

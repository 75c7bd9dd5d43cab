// The picture adjustments of PixelView: flips, mirrors, grey, levels and the
// whole-picture premultiply, each a loop of rows through the kernel table.
#include <algorithm>
#include <cstring>

#include "pixel/adjust_kernels.h"
#include "pixel/kernel_table.h"
#include "pixel/pixel_view.h"

namespace {

// The part of a rectangle inside the picture; empty when nothing is.
PixelRect ClipToPicture(const PixelView& view, std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom) {
    // A rectangle wholly outside comes out reversed, not zeroed: with a picture 100 wide, left 120
    // and right 150 give 120 to 100. The width of the result means nothing until IsEmpty has been
    // asked.
    return {std::max(left, 0), std::max(top, 0), std::min(right, view.width), std::min(bottom, view.height)};
}

bool IsEmpty(const PixelRect& r) { return r.left >= r.right || r.top >= r.bottom; }

template <typename RowWork>
void ForEachRow(const PixelView& view, const PixelRect& r, RowWork&& work) {
    // Only the height is guarded by the loop. An empty width would still reach the kernel as a
    // count of 0 or less, which is why callers with a rectangle of their own test it first.
    for (std::int32_t y = r.top; y < r.bottom; ++y) work(view.At(r.left, y), r.right - r.left);
}

void ApplyLevelsWith(const PixelView& view, const PixelRect& clipped, const LevelsParams* params,
                     LevelsKernel kernel) {
    // The comparison is of raw bytes, so only parameters identical to kIdentityLevels skip the
    // work. Both tests stand before the table is built, so an early return has nothing to release.
    if (IsEmpty(clipped) || std::memcmp(params, &kIdentityLevels, sizeof kIdentityLevels) == 0) return;
    std::uint8_t table[768];
    g_pixelKernels.BuildLevelsTable(table, params);
    // One table serves all rows: it is built once, read by each kernel call and released only
    // after the last row.
    ForEachRow(view, clipped, [&](std::uint32_t* row, int count) { kernel(row, count, table); });
    g_pixelKernels.ReleaseLevelsTable(table);
}

}  // namespace

void PixelView::FlipVertical(const PixelRect* rect) const {
    const PixelRect r = ClipToPicture(*this, rect->left, rect->top, rect->right, rect->bottom);
    if (IsEmpty(r)) return;
    // The halving leaves the middle row of an odd height in place: 5 rows give 2 pairs, 0 with 4
    // and 1 with 3, and row 2 stays. Going on past the half would swap the rows back.
    const std::int32_t pairs = (r.bottom - r.top) / 2;
    for (std::int32_t k = 0; k < pairs; ++k)
        g_pixelKernels.SwapLine(At(r.left, r.top + k), At(r.left, r.bottom - 1 - k),
                                r.right - r.left);
}

void PixelView::Mirror(const PixelRect* rect) const {
    const PixelRect r = ClipToPicture(*this, rect->left, rect->top, rect->right, rect->bottom);
    if (IsEmpty(r)) return;
    ForEachRow(*this, r, [](std::uint32_t* row, int count) { g_pixelKernels.MirrorLine(row, count); });
}

void PixelView::Grey(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) const {
    const PixelRect r = ClipToPicture(*this, left, top, right, bottom);
    if (IsEmpty(r)) return;
    ForEachRow(*this, r, [](std::uint32_t* row, int count) { g_pixelKernels.GreyLine(row, count); });
}

void PixelView::ApplyLevels(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                            const LevelsParams* params) const {
    // The plain and Pm forms differ only in the row kernel handed over; clipping, the identity
    // test and the table are shared.
    ApplyLevelsWith(*this, ClipToPicture(*this, left, top, right, bottom), params, g_pixelKernels.LevelsLine);
}

void PixelView::ApplyLevelsPm(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                              const LevelsParams* params) const {
    ApplyLevelsWith(*this, ClipToPicture(*this, left, top, right, bottom), params, g_pixelKernels.LevelsPmLine);
}

void PixelView::Unpremultiply() const {
    // The clip to the picture's own size changes nothing here; it only builds the rectangle that
    // ForEachRow takes.
    ForEachRow(*this, ClipToPicture(*this, 0, 0, width, height),
               [](std::uint32_t* row, int count) { g_pixelKernels.UnpremultiplyLine(row, count); });
}

void PixelView::Premultiply() const {
    ForEachRow(*this, ClipToPicture(*this, 0, 0, width, height),
               [](std::uint32_t* row, int count) { g_pixelKernels.PremultiplyLine(row, count); });
}

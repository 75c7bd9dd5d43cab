/*
 * Clips a rectangle to two pictures and runs one row kernel over what is left. Both drivers get
 * the first row pointers, the pixel count and the row count from ClipBlit and hand them to
 * RunRows. RectBltDriver picks its kernel by method, opacity and destination alpha, and passes the
 * full-opacity plain copy on to RectCopyDriver. RectCopyDriver picks by mode and may walk the rows
 * from the last to the first when the areas overlap. Kernels other than the whole-pixel copy are
 * read from g_pixelKernels during the call.
 */
#include "pixel/rect_blt_driver.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <optional>
#include <type_traits>

#include "pixel/kernel_table.h"

namespace {

using Table = PixelKernelTable;

// The four kernels of a method: opacity 255 onto a destination without and
// with alpha, then below 255 likewise. An empty member draws nothing.
struct MethodKernels {
    // These are pointers to members of the kernel table, not kernels, so the method table can be a
    // constant while the kernel itself is looked up in g_pixelKernels at each blit.
    BlendKernel Table::* plain = nullptr;
    BlendKernel Table::* da = nullptr;
    BlendOpaKernel Table::* opa = nullptr;
    BlendOpaKernel Table::* daOpa = nullptr;
};

// Method 0 at 255 onto a destination without alpha is the whole-pixel copy,
// decided before the table is read.
constexpr MethodKernels kMethodKernels[32] = {
    {nullptr, &Table::CopyDaLine, &Table::CopyOpaLine, &Table::CopyDaOpaLine},
    {&Table::OpaqueOverLine, &Table::OpaqueOverLine, &Table::OpaqueOverOpaLine, &Table::OpaqueOverOpaLine},
    {&Table::AlphaLine, &Table::AlphaDaLine, &Table::AlphaOpaLine, &Table::AlphaDaOpaLine},
    {&Table::AlphaOverLine, &Table::AlphaOverLine, &Table::AlphaOverOpaLine, &Table::AlphaOverOpaLine},
    {&Table::AddLine, &Table::AddDaLine, &Table::AddOpaLine, &Table::AddDaOpaLine},
    {&Table::SubtractLine, &Table::SubtractDaLine, &Table::SubtractOpaLine, &Table::SubtractDaOpaLine},
    {&Table::MultiplyLine, &Table::MultiplyDaLine, &Table::MultiplyOpaLine, &Table::MultiplyDaOpaLine},
    {&Table::DodgeLine, &Table::DodgeDaLine, &Table::DodgeOpaLine, &Table::DodgeDaOpaLine},
    {&Table::DarkenLine, &Table::DarkenDaLine, &Table::DarkenOpaLine, &Table::DarkenDaOpaLine},
    {&Table::LightenLine, &Table::LightenDaLine, &Table::LightenOpaLine, &Table::LightenDaOpaLine},
    {&Table::ScreenLine, &Table::ScreenDaLine, &Table::ScreenOpaLine, &Table::ScreenDaOpaLine},
    {&Table::PremulAlphaLine, &Table::PremulAlphaDaLine, &Table::PremulAlphaOpaLine, &Table::PremulAlphaDaOpaLine},
    {&Table::PremulAlphaOverLine, &Table::PremulAlphaOverLine, &Table::PremulAlphaOverOpaLine,
     &Table::PremulAlphaOverOpaLine},
    {},
    {&Table::AlphaPremulOverLine, &Table::AlphaPremulOverLine, &Table::AlphaPremulOverOpaLine,
     &Table::AlphaPremulOverOpaLine},
    {&Table::OpaqueOverLine, &Table::OpaqueOverLine, &Table::OpaquePremulOverOpaLine,
     &Table::OpaquePremulOverOpaLine},
#define PIXEL_LAYER_MODE(name) \
    {&Table::name##Line, &Table::name##DaLine, &Table::name##OpaLine, &Table::name##DaOpaLine}
    PIXEL_LAYER_MODE(LayerNormal),
    PIXEL_LAYER_MODE(LayerAdd),
    PIXEL_LAYER_MODE(LayerLinearBurn),
    PIXEL_LAYER_MODE(LayerMultiply),
    PIXEL_LAYER_MODE(LayerScreen),
    PIXEL_LAYER_MODE(LayerOverlay),
    PIXEL_LAYER_MODE(LayerHardLight),
    PIXEL_LAYER_MODE(LayerSoftLight),
    PIXEL_LAYER_MODE(LayerColorDodge),
    PIXEL_LAYER_MODE(LayerColorDodgePremul),
    PIXEL_LAYER_MODE(LayerColorBurn),
    PIXEL_LAYER_MODE(LayerLighten),
    PIXEL_LAYER_MODE(LayerDarken),
    PIXEL_LAYER_MODE(LayerDifference),
    PIXEL_LAYER_MODE(LayerDifferencePremul),
    PIXEL_LAYER_MODE(LayerExclusion),
#undef PIXEL_LAYER_MODE
};

// The rows a blit touches once it is clipped to both pictures.
struct ClippedBlit {
    // Both pointers name the first pixel of the first clipped row; RectCopyDriver moves them to
    // the last row for a bottom-up walk.
    std::uint32_t* dstRow = nullptr;
    const std::uint32_t* srcRow = nullptr;
    std::int32_t count = 0;  // pixels per row
    std::int32_t rows = 0;
};

// Clips the source rectangle to the source picture (moving the destination
// position with its left and top edges), then the destination area to the
// destination picture. In 64 bits, so no coordinate wraps; what is left lies
// inside both pictures.
std::optional<ClippedBlit> ClipBlit(const PixelView& dst, std::int64_t x, std::int64_t y, const PixelView& src,
                                    const PixelRect& rect) {
    std::int64_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    if (left < 0) {
        // The destination moves by as much as the source edge does, so the remaining pixels land
        // where they would have without clipping: left = -3 with x = 10 becomes left = 0 with x =
        // 13.
        x -= left;
        left = 0;
    }
    right = std::min<std::int64_t>(right, src.width);
    // Leaving here keeps the width above zero for the destination step, which works from right -
    // left.
    if (left >= right) return std::nullopt;
    if (top < 0) {
        y -= top;
        top = 0;
    }
    bottom = std::min<std::int64_t>(bottom, src.height);
    if (top >= bottom) return std::nullopt;

    // The ends must be taken before x and y are moved to 0. A source of 0 to 10 drawn at x = -4 on
    // a picture 5 wide ends at 6: left becomes 4, right loses 1 and becomes 9, and 5 pixels
    // remain.
    const std::int64_t xEnd = x + (right - left);
    const std::int64_t yEnd = y + (bottom - top);
    if (x < 0) {
        left -= x;
        x = 0;
    }
    if (xEnd > dst.width) right -= xEnd - dst.width;
    // Catches a destination area lying wholly beside the picture, where the cuts above have pushed
    // left to or past right.
    if (left >= right) return std::nullopt;
    if (y < 0) {
        top -= y;
        y = 0;
    }
    if (yEnd > dst.height) bottom -= yEnd - dst.height;
    if (top >= bottom) return std::nullopt;

    ClippedBlit blit;
    // The casts back to 32 bits lose nothing, since each position and size now lies within its
    // picture.
    blit.dstRow = dst.At(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    blit.srcRow = src.At(static_cast<std::int32_t>(left), static_cast<std::int32_t>(top));
    blit.count = static_cast<std::int32_t>(right - left);
    blit.rows = static_cast<std::int32_t>(bottom - top);
    return blit;
}

template <typename T>
T* AdvanceRow(T* row, std::ptrdiff_t bytes) {
    using Byte = std::conditional_t<std::is_const_v<T>, const std::uint8_t, std::uint8_t>;
    // The pitch counts bytes and may be negative, so the step is made on a byte pointer; stepping
    // the pixel pointer itself would go four times too far.
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(row) + bytes);
}

template <typename Kernel, typename... Extra>
void RunRows(Kernel kernel, const ClippedBlit& blit, std::ptrdiff_t dstPitch, std::ptrdiff_t srcPitch,
             Extra... extra) {
    std::uint32_t* dstRow = blit.dstRow;
    const std::uint32_t* srcRow = blit.srcRow;
    for (std::int32_t row = 0; row < blit.rows; ++row) {
        // The extra arguments follow the count unchanged: none for the plain kernels, the opacity
        // for the others.
        kernel(dstRow, srcRow, blit.count, extra...);
        dstRow = AdvanceRow(dstRow, dstPitch);
        srcRow = AdvanceRow(srcRow, srcPitch);
    }
}

// Whether the destination rows must be written last to first: the two
// areas share memory and the destination starts above the source's start,
// so a top-down walk would overwrite source rows before reading them.
bool RunsBottomUp(const ClippedBlit& blit, const PixelView& dst, const PixelView& src) {
    const auto blockEnd = [&](const void* first, std::int32_t pitch) {
        const auto start = reinterpret_cast<std::uintptr_t>(first);
        // The end of the last row's last pixel. For 3 rows of 10 pixels with a pitch of 400 that
        // is 840 bytes past the start. The gaps between rows count as part of the block, so two
        // areas side by side in one picture may count as overlapping; that only changes the order
        // of the rows.
        return start + static_cast<std::uintptr_t>(static_cast<std::int64_t>(blit.rows - 1) * pitch) +
               static_cast<std::uintptr_t>(blit.count) * 4;
    };
    const auto dstStart = reinterpret_cast<std::uintptr_t>(blit.dstRow);
    const auto srcStart = reinterpret_cast<std::uintptr_t>(blit.srcRow);
    const bool overlap = dstStart < blockEnd(blit.srcRow, src.pitch) && srcStart < blockEnd(blit.dstRow, dst.pitch);
    // With equal starts the top-down order is kept.
    return overlap && dstStart > srcStart;
}

void MovePixels(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // The order of the rows does not help within a single row: a picture shifted sideways onto
    // itself has source and destination overlapping in the same row, so this must be memmove and
    // not memcpy.
    std::memmove(dst, src, static_cast<std::size_t>(count) * 4);
}

}  // namespace

bool RectBltDriver(const PixelView& dst, std::int32_t x, std::int32_t y, const PixelView* src, PixelRect rect,
                   std::int32_t method, std::int32_t opacity, std::uint8_t dstHasAlpha) {
    // Tested before the clamp and the clipping, so a blit that cannot show reads neither picture.
    if (opacity <= 0) return false;
    // Above 255 the kernels' tables and packed weights would overflow.
    opacity = std::min(opacity, 255);
    // The clamp has already run, so an opacity of 300 takes this way too. The method table has an
    // empty entry for this case; without the branch the copy would draw nothing.
    if (opacity == 255 && method == kBlendCopy && !dstHasAlpha)
        return RectCopyDriver(dst, x, y, src, rect, kCopyPixels);

    const std::optional<ClippedBlit> blit = ClipBlit(dst, x, y, *src, rect);
    if (!blit) return false;
    // This guards the table index. It follows the clipping, so an unknown method gives false when
    // nothing is left to draw and true otherwise.
    if (method < 0 || method > 31) return true;

    const MethodKernels& kernels = kMethodKernels[method];
    if (opacity == 255) {
        const auto member = dstHasAlpha ? kernels.da : kernels.plain;
        // The entry can be empty here only for method 13, as the empty one of method 0 was
        // branched off above.
        if (member) RunRows(g_pixelKernels.*member, *blit, dst.pitch, src->pitch);
    } else {
        const auto member = dstHasAlpha ? kernels.daOpa : kernels.opa;
        // The opacity is between 1 and 254 here, so these kernels are not called from here with
        // full opacity.
        if (member) RunRows(g_pixelKernels.*member, *blit, dst.pitch, src->pitch, static_cast<int>(opacity));
    }
    return true;
}

bool RectCopyDriver(const PixelView& dst, std::int32_t x, std::int32_t y, const PixelView* src, PixelRect rect,
                    std::int32_t mode) {
    std::optional<ClippedBlit> blit = ClipBlit(dst, x, y, *src, rect);
    if (!blit) return false;

    BlendKernel kernel = nullptr;
    switch (mode) {
        case kCopyColour: kernel = g_pixelKernels.CopyDaLine; break;
        case kCopyAlpha: kernel = g_pixelKernels.CopyAlphaLine; break;
        case kCopyPixels: kernel = MovePixels; break;
        // As with an unknown blend method, the clipping has decided first: true here means that
        // some area was left, not that it was drawn.
        default: return true;
    }
    std::ptrdiff_t dstPitch = dst.pitch;
    std::ptrdiff_t srcPitch = src->pitch;
    // Must be asked while both pointers still name the first rows, since the block ends are worked
    // out from them.
    if (RunsBottomUp(*blit, dst, *src)) {
        // Both pointers move to the last row and both pitches change sign, so RunRows needs no
        // second form and each source row still meets its own destination row. With 3 rows and a
        // pitch of 400 the offsets run 800, 400, 0.
        blit->dstRow = AdvanceRow(blit->dstRow, (blit->rows - 1) * dstPitch);
        blit->srcRow = AdvanceRow(blit->srcRow, (blit->rows - 1) * srcPitch);
        dstPitch = -dstPitch;
        srcPitch = -srcPitch;
    }
    RunRows(kernel, *blit, dstPitch, srcPitch);
    return true;
}

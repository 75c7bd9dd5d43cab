// Unscaled blits: a rectangle of one picture drawn onto another at the same
// scale, one row kernel call per row.
#pragma once

#include <cstdint>

#include "pixel/pixel_view.h"

// The 32 blend methods of RectBltDriver (16 to 31 are the layer modes).
enum BlendMethod : std::int32_t {
    kBlendCopy = 0,
    kBlendOpaqueOver = 1,
    kBlendAlpha = 2,
    kBlendAlphaOver = 3,
    kBlendAdd = 4,
    kBlendSubtract = 5,
    kBlendMultiply = 6,
    kBlendDodge = 7,
    kBlendDarken = 8,
    kBlendLighten = 9,
    kBlendScreen = 10,
    kBlendPremulAlpha = 11,
    kBlendPremulAlphaOver = 12,
    kBlendNone = 13,
    kBlendAlphaPremulOver = 14,
    kBlendOpaquePremulOver = 15,
    kBlendLayerNormal = 16,
    kBlendLayerAdd = 17,
    kBlendLayerLinearBurn = 18,
    kBlendLayerMultiply = 19,
    kBlendLayerScreen = 20,
    kBlendLayerOverlay = 21,
    kBlendLayerHardLight = 22,
    kBlendLayerSoftLight = 23,
    kBlendLayerColorDodge = 24,
    kBlendLayerColorDodgePremul = 25,
    kBlendLayerColorBurn = 26,
    kBlendLayerLighten = 27,
    kBlendLayerDarken = 28,
    kBlendLayerDifference = 29,
    kBlendLayerDifferencePremul = 30,
    kBlendLayerExclusion = 31,
};

// The modes of RectCopyDriver.
enum CopyMode : std::int32_t {
    kCopyColour = 1,  // colour copied, destination alpha kept
    kCopyAlpha = 2,   // source alpha copied, destination colour kept
    kCopyPixels = 3,  // whole pixels
};

// Draws the source rectangle with its top-left pixel at (x, y) of the
// destination, combining the pixels by the method at the opacity (255
// opaque; above 255 counts as 255) onto a destination with or without alpha.
// The rectangle is clipped to both pictures. False when nothing could be
// drawn: an opacity of 0 or below, or nothing left after clipping. True
// otherwise, also for method 13 and numbers outside 0..31, which draw
// nothing. Rows run top to bottom; the areas may overlap only as the row
// kernels allow (the destination row being the source row).
bool RectBltDriver(const PixelView& dst, std::int32_t x, std::int32_t y, const PixelView* src, PixelRect rect,
                   std::int32_t method, std::int32_t opacity, std::uint8_t dstHasAlpha);

// Copies colour, alpha or whole pixels (mode 1, 2, 3) with the same
// clipping; true with nothing drawn for another mode. The two areas may
// overlap, in one picture or through two views of it: the rows run in the
// order that reads every source row before it is overwritten.
bool RectCopyDriver(const PixelView& dst, std::int32_t x, std::int32_t y, const PixelView* src, PixelRect rect,
                    std::int32_t mode);

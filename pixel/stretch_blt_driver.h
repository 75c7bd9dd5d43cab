// The scaled blit: a rectangle of one picture drawn into a rectangle of
// another of any size.
#pragma once

#include <cstdint>

#include "pixel/pixel_view.h"

// The filter argument: the low four bits are the filter mode (0 nearest,
// 1 to 15 bilinear where the method and destination have a bilinear kernel);
// FilterWholeSource lets bilinear sampling read the whole source picture,
// not only the source rectangle.
inline constexpr std::uint32_t FilterNearest = 0;
inline constexpr std::uint32_t FilterBilinear = 1;
inline constexpr std::uint32_t FilterModeMask = 15;
inline constexpr std::uint32_t FilterWholeSource = 16;

// Each axis is scaled by 16.16 steps; a rectangle given inverted mirrors
// the picture on that axis (both inverted cancel). The result is clipped to
// the clip rectangle and the destination picture; methods 0, 1, 2, 3, 11,
// 12, 14 and 15 have scaled kernels, the others draw nothing and answer
// true. Equal extents are an unscaled blit (RectBltDriver, whose answer is
// returned). The opacity is 1 to 255 (above counts as 255; 0 or below draws
// nothing and answers false).
//
// False when nothing could be drawn: an empty extent, nothing left after
// clipping, or a scaled request the 16.16 walk cannot take: an extent of
// 32768 pixels or more, or a source rectangle not inside the source picture
// (or reaching beyond row or column 32767). Nothing is read then.
bool StretchBltDriver(const PixelView& dst, const PixelRect& clip, const PixelRect& dstRect, const PixelView& src,
                      const PixelRect& srcRect, std::int32_t method, std::int32_t opacity, std::uint8_t dstHasAlpha,
                      std::uint32_t filter);

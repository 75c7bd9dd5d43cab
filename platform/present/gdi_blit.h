// The drawing between draw contexts that GDI did for the display: a rectangle
// filled with one colour (the white and black stock brushes), a 1:1 copy
// (BitBlt with SRCCOPY) and a stretched copy in the HALFTONE stretch mode:
// an area average along an axis that shrinks, bilinear filtering along one
// that grows, a plain copy at 1:1. Every rectangle is clipped to both
// contexts; pixels outside the source are never read, those outside the
// target never written. Pixels are 0xAARRGGBB; alpha is carried along like
// the colour channels.
#pragma once

#include <cstdint>

#include "platform/present/draw_context.h"
#include "platform/window/native_window.h"

namespace platform {

inline constexpr std::uint32_t kWhiteBrush = 0xFFFFFFFFu;
inline constexpr std::uint32_t kBlackBrush = 0xFF000000u;

void FillRect(const DrawContext& target, const WindowRect& rect, std::uint32_t colour);

// Copies the source rectangle with its top-left at (x, y) of the target.
void BitBlt(const DrawContext& target, std::int32_t x, std::int32_t y, const DrawContext& source,
            const WindowRect& sourceRect);

// Maps the whole source rectangle onto the whole destination rectangle.
// Where the source rectangle reaches past the source, the nearest source
// pixels inside it stand in.
void StretchBltHalftone(const DrawContext& target, const WindowRect& destination, const DrawContext& source,
                        const WindowRect& sourceRect);

}  // namespace platform

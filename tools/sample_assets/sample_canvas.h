// Drawing into the engine's pictures for the sample's generated media: flat
// fields, gradients and outlines set pixels exactly; shapes (circles,
// triangles, bars) are laid over what is there with their edges smoothed by
// 4 × 4 sample points per pixel. Everything is integer arithmetic, so a
// picture comes out the same on every build; words take their glyphs from
// the installed font the engine draws its text with, the same on every run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/bg.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"

namespace sample_assets {

// A new picture of width × height through the interface manager, every pixel
// 0; empty when it cannot be made.
ref_ptr<IKBg> NewPicture(std::int32_t width, std::int32_t height, bool hasAlpha);

// Sets every pixel of the rectangle (clipped to the picture) to the colour.
void FillArea(IKBg& picture, const KLibRect& area, std::uint32_t colour);
// Rows of the rectangle from `top` to `bottom` colour: each channel of row
// y is top + (bottom - top) × y / (rows - 1), truncated toward zero.
void FillVerticalGradient(IKBg& picture, const KLibRect& area, std::uint32_t top, std::uint32_t bottom);
// A frame `thickness` pixels wide along the inside of the rectangle.
void OutlineArea(IKBg& picture, const KLibRect& area, std::int32_t thickness, std::uint32_t colour);

// A region of a design plane, in design units: whether the point lies in it.
using Shape = std::function<bool(std::int64_t x, std::int64_t y)>;

Shape Disc(std::int64_t cx, std::int64_t cy, std::int64_t radius);
// Between the two radii (inner excluded).
Shape Ring(std::int64_t cx, std::int64_t cy, std::int64_t inner, std::int64_t outer);
Shape Box(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);
// The points within `radius` of the segment from (x0, y0) to (x1, y1).
Shape Bar(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t radius);
// Corners in any order.
Shape Triangle(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);
Shape Union(std::vector<Shape> shapes);
Shape Intersection(Shape a, Shape b);

// Lays the colour over the rectangle's pixels where the shape covers them:
// the design plane of designWidth × designHeight units is stretched over the
// rectangle, and each pixel takes the colour at the share of its 16 sample
// points inside the shape (straight alpha, "over" the pixel there).
void PaintShape(IKBg& picture, const KLibRect& area, std::int64_t designWidth, std::int64_t designHeight,
                const Shape& shape, std::uint32_t colour);

// Lays the words (Shift-JIS) over the rectangle, centred, in the colour: the
// glyphs of the engine's own font at that pixel size, in its default face,
// each pixel taking the colour at the glyph's coverage. False when the font
// cannot draw every character (no Japanese face installed).
bool PaintWords(IKBg& picture, const KLibRect& area, const std::string& words, std::int32_t size,
                std::uint32_t colour);
// The words as above with a shadow: first in translucent black two pixels
// down and right, then in the colour, so they read on any face.
bool PaintLabel(IKBg& picture, const KLibRect& area, const std::string& words, std::int32_t size,
                std::uint32_t colour);

}  // namespace sample_assets

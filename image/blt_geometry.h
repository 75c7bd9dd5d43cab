// The clip-and-step record the nearest-neighbour blits fill before they
// draw, and the views through which the blits address pictures.
#pragma once

#include <cstdint>

#include "kernel/rect.h"

struct IKBg;

// Source and destination rectangles actually read and written, and, for a
// scaled blit, the stepper that walks the source: per destination pixel
// `step` whole source pixels plus `remainder`/`denominator` of one, the
// running `error` deciding when the fraction carries.
struct BltGeometry {
    KLibRect source;
    KLibRect destination;
    bool unscaled = true;  // the fields below are then not read
    std::int32_t errorX = 0;
    std::int32_t errorY = 0;
    std::int32_t remainderX = 0;
    std::int32_t remainderY = 0;
    std::int32_t stepX = 0;
    std::int32_t stepY = 0;
    std::int32_t denominatorX = 0;
    std::int32_t denominatorY = 0;
};

// A picture as a blit sees it during one call: pixels, rectangle, size,
// pitch and row table copied out of the picture. Owns nothing.
class SurfaceBase {
public:
    SurfaceBase(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                std::uint32_t* const* lines)
        : m_pixels(pixels), m_rect{0, 0, width, height}, m_size{width, height}, m_pitch(pitch), m_lines(lines) {}

    std::int32_t GetPitch() const { return m_pitch; }
    const KLibRect* GetRect() const { return &m_rect; }
    const KLibSize* GetSize() const { return &m_size; }
    std::uint32_t* GetPixels() const { return m_pixels; }
    std::int32_t Width() const { return m_size.width; }
    std::int32_t Height() const { return m_size.height; }
    std::uint32_t* Row(std::int32_t y) const { return m_lines[y]; }
    // The row table itself: Lines()[y] is Row(y).
    std::uint32_t* const* Lines() const { return m_lines; }

    // Fills the record for drawing `source` (or its rectangle) at (x, y),
    // scaled to `size` when given and different, inside the clip (null:
    // this picture). False when nothing is to be drawn.
    //
    // The clip is cut to this picture. Unscaled, the source rectangle is cut
    // to the source and the position moves with its left and top edges;
    // scaled, a source rectangle not inside the source draws nothing. The
    // arithmetic runs in 64 bits, so far positions cannot wrap.
    bool SetupGeometry(BltGeometry& geometry, const SurfaceBase& source, std::int32_t x, std::int32_t y,
                       const KLibRect* sourceRect, const KLibSize* size, const KLibRect* clip) const;

private:
    std::uint32_t* m_pixels;
    KLibRect m_rect;
    KLibSize m_size;
    std::int32_t m_pitch;
    std::uint32_t* const* m_lines;
};

// What the type says of byte 3 of a view's pixels: alpha, or nothing.
struct PixelARGB {};
struct PixelXRGB {};

template <class Pixel>
class Surface : public SurfaceBase {
public:
    using SurfaceBase::SurfaceBase;
};

// The view of a picture (empty for an empty one).
SurfaceBase SurfaceOf(IKBg& picture);

// True when `inner` is not empty and lies inside `outer`.
bool NonEmptyRectInside(const KLibRect& inner, const KLibRect& outer);

// Drawing into a UI overlay: fills, frames, lines, coverage pixels and the
// small marks of menus and boxes (check mark, radio bullet, arrow, the
// message box's icon marks). Every pixel is clipped to the canvas's clip
// rectangle, which never reaches outside the overlay. Colours are
// 0xAARRGGBB with straight alpha; drawing puts a colour over what is there.
#pragma once

#include <cstdint>

#include "platform/window/native_window.h"

namespace platform {

enum class UiArrow { Left, Right, Up, Down };
enum class UiMark { Error, Question, Warning, Information };

class UiCanvas {
public:
    // pixels: rows of width pixels; the clip is cut to {0, 0, width, height}.
    UiCanvas(std::uint32_t* pixels, std::int32_t width, std::int32_t height, const WindowRect& clip);
    // pixels: the area's rows, its top-left first; drawn in the coordinates
    // the area is given in, the clip cut to the area.
    UiCanvas(std::uint32_t* pixels, const WindowRect& area, const WindowRect& clip);

    const WindowRect& Clip() const { return m_clip; }
    // A canvas over the same pixels with the clip narrowed to the rectangle.
    UiCanvas Narrowed(const WindowRect& rect) const;

    // Writes the colour as it is (alpha included) over the rectangle.
    void Fill(const WindowRect& rect, std::uint32_t colour);
    // The rectangle's edges, thickness pixels inwards.
    void Frame(const WindowRect& rect, std::uint32_t colour, std::int32_t thickness = 1);
    // A one-pixel line between the points, both ends included.
    void Line(WindowPoint from, WindowPoint to, std::uint32_t colour);
    // Puts the colour over the pixel with coverage 0..16 (16 full).
    void Cover(std::int32_t x, std::int32_t y, std::uint32_t colour, std::uint32_t coverage);
    // A filled disc centred in the rectangle, its edge smoothed.
    void Disc(const WindowRect& box, std::uint32_t colour);

    void CheckMark(const WindowRect& box, std::uint32_t colour);
    void RadioBullet(const WindowRect& box, std::uint32_t colour);
    void Arrow(const WindowRect& box, UiArrow direction, std::uint32_t colour);
    // The message box's icon mark, filling the box.
    void Mark(const WindowRect& box, UiMark mark);

private:
    bool Inside(std::int32_t x, std::int32_t y) const {
        return x >= m_clip.left && x < m_clip.right && y >= m_clip.top && y < m_clip.bottom;
    }
    std::uint32_t& At(std::int32_t x, std::int32_t y) {
        return m_pixels[static_cast<std::size_t>(y - m_top) * static_cast<std::size_t>(m_width) +
                        static_cast<std::size_t>(x - m_left)];
    }

    std::uint32_t* m_pixels;
    std::int32_t m_width;
    std::int32_t m_height;
    // Where the first pixel lies.
    std::int32_t m_left = 0;
    std::int32_t m_top = 0;
    WindowRect m_clip;
};

// Straight-alpha "over": the source with its alpha scaled by coverage/16
// over the destination.
std::uint32_t BlendOver(std::uint32_t destination, std::uint32_t source, std::uint32_t coverage);

}  // namespace platform

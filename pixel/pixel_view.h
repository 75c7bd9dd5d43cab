// A picture as the pixel library sees it: 32-bit pixels 0xAARRGGBB (bytes
// blue, green, red, alpha), rows pitch bytes apart. The view owns nothing;
// its operations change the pixels it describes, never the view itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/kernel_types.h"

// A rectangle of pixels; right and bottom are exclusive. A rectangle whose
// right lies left of its left (or bottom above its top) is inverted.
struct PixelRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct PixelView {
    std::uint32_t* pixels = nullptr;  // first pixel of the top row
    std::int32_t pitch = 0;           // bytes from one row to the next
    std::int32_t width = 0;
    std::int32_t height = 0;

    // The address of pixel (x, y); nothing is checked.
    std::uint32_t* At(std::int32_t x, std::int32_t y) const {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels) +
                                                static_cast<std::ptrdiff_t>(y) * pitch) +
               x;
    }

    // Single pixels. The coordinates must lie inside the picture: that is the
    // caller's duty (a debug build asserts it). The setters answer true.
    std::uint32_t GetPixel(std::int32_t x, std::int32_t y) const;
    bool SetPixel(std::int32_t x, std::int32_t y, std::uint32_t value) const;
    // Replaces the colour bytes, keeps the alpha byte.
    bool SetPixelColor(std::int32_t x, std::int32_t y, std::uint32_t colour) const;
    // Replaces the alpha byte with the low byte of alpha.
    bool SetPixelAlpha(std::int32_t x, std::int32_t y, std::uint32_t alpha) const;

    // Rectangle fills (x0, y0) to (x1, y1) exclusive, clipped to the picture;
    // false when nothing is left to fill (or the opacity is 0).
    //
    // Every pixel becomes value.
    bool Fill(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t value) const;
    // The colour bytes move towards colour by opacity (replaced at 255 and
    // above); alpha kept.
    bool FillColor(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t colour,
                   std::int32_t opacity) const;
    // The colour laid over each pixel at opacity (opaque colour at 255 and
    // above), as straight or premultiplied pixels.
    bool FillOver(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t colour,
                  std::int32_t opacity, std::uint8_t premultiplied) const;
    // Each alpha byte becomes floor(alpha * (255 - opacity) / 256); 0 at 255.
    bool FadeAlpha(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t opacity) const;
    // Each alpha byte becomes the low byte of value.
    bool FillAlpha(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t value) const;

    // Blurs the target rectangle in place: every pixel becomes the average of
    // the pixels of the box of offsets around it (left, top, right, bottom,
    // all inclusive) that lie in the picture. BoxBlurDa weights the colour by
    // alpha, so a transparent pixel lends no colour. False when the target
    // misses the picture or the box is the pixel alone.
    bool BoxBlur(const PixelRect* target, const PixelRect* box) const;
    bool BoxBlurDa(const PixelRect* target, const PixelRect* box) const;

    // Picture adjustments through the kernel table. Each works on the part of
    // its rectangle that lies in the picture (nothing when that is empty).
    //
    // Swaps the rectangle's rows top + k and bottom - 1 - k; an odd middle row
    // stays.
    void FlipVertical(const PixelRect* rect) const;
    // Reverses the columns of each row of the rectangle.
    void Mirror(const PixelRect* rect) const;
    void Grey(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) const;
    // Levels with gamma on straight (ApplyLevels) or premultiplied
    // (ApplyLevelsPm) pixels; the identity record changes nothing and builds
    // no table.
    void ApplyLevels(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                     const LevelsParams* params) const;
    void ApplyLevelsPm(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                       const LevelsParams* params) const;
    // The whole picture premultiplied by, or divided by, its alpha.
    void Unpremultiply() const;
    void Premultiply() const;
};

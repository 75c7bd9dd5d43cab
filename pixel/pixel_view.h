// A picture as the pixel library sees it: 32-bit pixels 0xAARRGGBB (bytes
// blue, green, red, alpha), rows pitch bytes apart. The view owns nothing.
#pragma once

#include <cstdint>

struct PixelView {
    std::uint32_t* pixels = nullptr;  // first pixel of the top row
    std::int32_t pitch = 0;           // bytes from one row to the next
    std::int32_t width = 0;
    std::int32_t height = 0;
};

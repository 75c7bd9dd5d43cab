// Helpers of the picture tests: pictures made through the interface manager,
// filled from functions, and compared pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "kernel/service_ids.h"

// Makes pictures through the interface manager and gives the tests ways to fill, copy and compare
// their pixels. Paint writes through the line pointers, while PixelsOf copies one block from
// GetPixels, so the comparisons count on rows lying top down without gaps. FirstDifference returns
// text rather than a bool, so that a failed comparison with "" names the pixel and both values.
inline ref_ptr<IKBg> NewPicture() {
    ref_ptr<IKBg> picture;
    EXPECT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibBg, picture.GetOutAddress()), S_OK);
    return picture;
}

inline ref_ptr<IKBg> NewPicture(std::int32_t width, std::int32_t height, bool hasAlpha,
                                bool useDeviceContext = false) {
    ref_ptr<IKBg> picture = NewPicture();
    EXPECT_EQ(picture->Create(width, height, hasAlpha, useDeviceContext), S_OK);
    return picture;
}

// The row comes first in GetLines, and no coordinate is checked. The reference points into the
// picture itself.
inline std::uint32_t& PixelAt(IKBg& picture, std::int32_t x, std::int32_t y) { return picture.GetLines()[y][x]; }

// Every pixel set from its coordinates.
inline void Paint(IKBg& picture, const std::function<std::uint32_t(std::int32_t, std::int32_t)>& colour) {
    const KLibSize extent = *picture.GetExtent();
    for (std::int32_t y = 0; y < extent.height; ++y)
        for (std::int32_t x = 0; x < extent.width; ++x) PixelAt(picture, x, y) = colour(x, y);
}

// A picture of one pixel value.
inline ref_ptr<IKBg> PictureOf(std::int32_t width, std::int32_t height, bool hasAlpha, std::uint32_t pixel) {
    ref_ptr<IKBg> picture = NewPicture(width, height, hasAlpha);
    picture->Fill(pixel, nullptr);
    return picture;
}

inline std::vector<std::uint32_t> PixelsOf(IKBg& picture) {
    const KLibSize extent = *picture.GetExtent();
    const std::uint32_t* first = picture.GetPixels();
    // Widening before the multiplication keeps the pixel count from overflowing 32 bits.
    return std::vector<std::uint32_t>(first, first + std::size_t(extent.width) * std::size_t(extent.height));
}

inline std::string HexPixel(std::uint32_t value) {
    char text[16];
    // Eight digits with leading zeros, so 0x5A gives "0000005A".
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The first pixel where the picture differs from the expected pixels, as text
// ("" when none does).
inline std::string FirstDifference(IKBg& picture, const std::vector<std::uint32_t>& expected) {
    const std::vector<std::uint32_t> actual = PixelsOf(picture);
    const std::int32_t width = picture.GetExtent()->width;
    // Checked first, because the loop indexes expected by the size of actual.
    if (actual.size() != expected.size()) return "sizes differ";
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            // Turns the index back into coordinates: with width 5, index 7 is (2, 1).
            return "(" + std::to_string(std::int32_t(i) % width) + ", " + std::to_string(std::int32_t(i) / width) +
                   "): " + HexPixel(actual[i]) + " instead of " + HexPixel(expected[i]);
        }
    }
    return "";
}

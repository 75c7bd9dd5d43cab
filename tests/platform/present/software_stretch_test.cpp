// The presenter's own stretch drawn eight columns at a time (where AVX2 may
// run) against one column at a time: the same pixels for any area of any
// stretch, tails of fewer than eight columns included, and nothing written
// outside the area. That one column at a time is the renderer's stretch is
// checked against the renderer itself (renderer_backend_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/present/software_stretch.h"
#include "platform/system/cpu.h"

namespace {

using platform::SoftwareStretch;
using platform::TextureScale;
using platform::WindowRect;

constexpr std::uint32_t kStretchGuard = 0x5A5A5A5Au;

struct StretchShape {
    const char* what;
    std::int32_t textureWidth, textureHeight;
    WindowRect part;
    std::int32_t width, height;
    TextureScale scale;
};

// The whole destination, and bands of few columns (under, at and over
// eight, and over sixteen) at its left edge, at an odd column and at its
// right edge, where a shrink's last columns are clamped.
std::vector<WindowRect> AreasToDraw(std::int32_t width, std::int32_t height) {
    std::vector<WindowRect> areas{{0, 0, width, height}};
    const std::int32_t top = height / 3;
    const std::int32_t bottom = std::min(height, top + 3);
    for (const std::int32_t columns : {1, 3, 7, 8, 9, 15, 17, 31}) {
        if (columns > width) continue;
        for (const std::int32_t left : {0, std::min(5, width - columns), width - columns})
            areas.push_back({left, top, left + columns, bottom});
    }
    return areas;
}

// The area drawn into a picture one pixel larger on every side, the border
// left as the guard it starts as.
std::vector<std::uint32_t> DrawWithGuard(const SoftwareStretch& stretch, const std::vector<std::uint32_t>& texture,
                                         std::int32_t textureWidth, const WindowRect& area, bool wide) {
    platform::SetAvx2SourceForTesting(wide ? std::function<bool()>() : [] { return false; });
    const std::int32_t stride = area.right - area.left + 2;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(stride) * (area.bottom - area.top + 2), kStretchGuard);
    stretch.Draw(texture.data(), textureWidth * 4, area, out.data() + stride + 1, stride * 4);
    return out;
}

std::size_t GuardsOverwritten(const std::vector<std::uint32_t>& out, const WindowRect& area) {
    const std::int32_t stride = area.right - area.left + 2;
    const std::int32_t rows = area.bottom - area.top + 2;
    std::size_t count = 0;
    for (std::int32_t y = 0; y < rows; ++y)
        for (std::int32_t x = 0; x < stride; ++x) {
            const bool border = y == 0 || y == rows - 1 || x == 0 || x == stride - 1;
            if (border && out[static_cast<std::size_t>(y) * stride + x] != kStretchGuard) ++count;
        }
    return count;
}

TEST(SoftwareStretchTest, EightColumnsAtATimeDrawWhatOneAtATimeDraws) {
    struct RealAvx2 {
        ~RealAvx2() { platform::SetAvx2SourceForTesting({}); }
    } restore;
    // Parts flush with the texture's right and bottom edges: a column read
    // past them is read past the texture's memory.
    const StretchShape shapes[] = {
        {"shrunk, drawn in bands on the workers", 640, 360, {0, 0, 640, 360}, 363, 204, TextureScale::Linear},
        {"shrunk from a part at the bottom right", 97, 53, {13, 7, 97, 53}, 45, 29, TextureScale::Linear},
        {"shrunk by a little", 101, 40, {0, 0, 101, 40}, 93, 37, TextureScale::Linear},
        {"enlarged from a part at the bottom right", 30, 20, {9, 5, 30, 20}, 61, 43, TextureScale::Linear},
        {"one to one", 40, 12, {0, 0, 40, 12}, 40, 12, TextureScale::Linear},
        {"shrunk, nearest", 97, 53, {13, 7, 97, 53}, 45, 29, TextureScale::Nearest},
        {"enlarged, nearest", 30, 20, {9, 5, 30, 20}, 61, 43, TextureScale::Nearest},
    };
    for (const StretchShape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        std::vector<std::uint32_t> texture(static_cast<std::size_t>(shape.textureWidth) * shape.textureHeight);
        std::uint32_t seed = 5;
        for (std::uint32_t& pixel : texture) pixel = (seed = seed * 1664525u + 1013904223u);
        SoftwareStretch stretch;
        stretch.Set(shape.part, shape.width, shape.height, shape.scale);
        for (const WindowRect& area : AreasToDraw(shape.width, shape.height)) {
            SCOPED_TRACE(::testing::Message() << "columns " << area.left << "-" << area.right << ", rows " << area.top
                                              << "-" << area.bottom);
            const std::vector<std::uint32_t> one = DrawWithGuard(stretch, texture, shape.textureWidth, area, false);
            const std::vector<std::uint32_t> eight = DrawWithGuard(stretch, texture, shape.textureWidth, area, true);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < one.size(); ++i)
                if (one[i] != eight[i]) ++differing;
            EXPECT_EQ(differing, 0u);
            EXPECT_EQ(GuardsOverwritten(one, area), 0u);
            EXPECT_EQ(GuardsOverwritten(eight, area), 0u);
        }
    }
}

}  // namespace

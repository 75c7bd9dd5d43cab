#include "tools/sample_assets/sample_glyphs.h"

#include <string_view>

#include "tools/sample_assets/sample_canvas.h"
#include "tools/sample_assets/sample_png.h"

namespace sample_assets {

namespace {

// Marks are designed on a square of kEm units, whatever their pixel size.
constexpr std::int64_t kEm = 256;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// A drop of water: a round bottom under a point.
Shape Drop(std::int64_t cx, std::int64_t top, std::int64_t radius) {
    const std::int64_t centre = top + radius * 7 / 3;
    return Union({Disc(cx, centre, radius), Triangle(cx, top, cx - radius * 15 / 16, centre - radius / 3,
                                                     cx + radius * 15 / 16, centre - radius / 3)});
}

Shape EmotionMark(std::string_view name) {
    // Surprise: an exclamation mark.
    if (name == "odoroki") return Union({Bar(128, 40, 128, 150, 24), Disc(128, 208, 24)});
    // Anger: four brackets back to back, the vein mark.
    if (name == "ikari") {
        std::vector<Shape> parts;
        for (std::int64_t sx : {-1, 1})
            for (std::int64_t sy : {-1, 1}) {
                parts.push_back(Bar(128 + sx * 28, 128 + sy * 92, 128 + sx * 28, 128 + sy * 28, 14));
                parts.push_back(Bar(128 + sx * 28, 128 + sy * 28, 128 + sx * 92, 128 + sy * 28, 14));
            }
        return Union(std::move(parts));
    }
    // Sweat: one large drop.
    if (name == "ase") return Drop(128, 32, 64);
    // Tears: two drops.
    if (name == "naki") return Union({Drop(76, 72, 40), Drop(180, 72, 40)});
    // Blush: three slanted strokes.
    if (name == "tere")
        return Union({Bar(56, 180, 92, 84, 14), Bar(112, 180, 148, 84, 14), Bar(168, 180, 204, 84, 14)});
    // Laughter: two eyes over a wide smile.
    if (name == "warai")
        return Union(
            {Disc(84, 84, 22), Disc(172, 84, 22), Intersection(Ring(128, 112, 68, 100), Box(0, 128, kEm, kEm))});
    // Gloom: three falling lines.
    if (name == "utsumuki")
        return Union({Bar(68, 40, 68, 216, 12), Bar(128, 40, 128, 216, 12), Bar(188, 40, 188, 216, 12)});
    return Box(0, 0, 0, 0);
}

// The dash on two character squares: one long bar at the middle height.
Shape DashMark() { return Bar(24, 128, 2 * kEm - 24, 128, 16); }

Shape Heart() { return Union({Disc(84, 100, 60), Disc(172, 100, 60), Triangle(30, 128, 226, 128, 128, 234)}); }

std::vector<std::uint8_t> GlyphPng(std::int32_t width, std::int32_t height, std::int64_t designWidth,
                                   const Shape& shape, std::uint32_t colour) {
    ref_ptr<IKBg> picture = NewPicture(width, height, true);
    if (!picture) return {};
    PaintShape(*picture, KLibRect{0, 0, width, height}, designWidth, kEm, shape, colour);
    return EncodePng(*picture);
}

}  // namespace

std::vector<std::uint8_t> MakeGaijiPng(std::int32_t size, const GaijiGlyph& glyph) {
    if (glyph.code == kDashGlyph.code) return GlyphPng(2 * size, size, 2 * kEm, DashMark(), kWhite);
    return GlyphPng(size, size, kEm, EmotionMark(glyph.name), kWhite);
}

std::vector<std::uint8_t> MakeHeartPng() { return GlyphPng(kHeartSize, kHeartSize, kEm, Heart(), kHeartColour); }

}  // namespace sample_assets

// The sample game's backgrounds, drawn at build time: flat areas of their own
// colours and a few marker patches at known places, so that a test tells the
// pictures apart, and finds where a picture landed, by its pixels alone. The
// colours and places are the pictures' definition: the generator draws from
// them and the tests read them.
#pragma once

#include <cstdint>
#include <vector>

namespace sample_assets {

inline constexpr std::int32_t kBackgroundWidth = 1920;
inline constexpr std::int32_t kBackgroundHeight = 1080;

// An area of one colour (0xAARRGGBB, opaque); right and bottom exclusive.
struct PictureArea {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    std::uint32_t colour;
};

// A background: areas painted in order, later ones over earlier ones.
struct SampleBackground {
    const char* file;  // its name in the archive
    PictureArea areas[6];
};

// "bg_school": sky over a schoolyard, a red and a blue marker in the sky, a
// white one on the ground.
inline constexpr SampleBackground kBgSchool{
    "bg_school.png",
    {{0, 0, 1920, 600, 0xFF6FA8DCu},
     {0, 600, 1920, 1080, 0xFFC8B48Cu},
     {160, 120, 320, 280, 0xFFE03C3Cu},
     {1600, 120, 1760, 280, 0xFF2040C0u},
     {880, 760, 1040, 920, 0xFFF8F8F8u},
     {0, 0, 0, 0, 0}}};

// "bg_park": a pale sky over a lawn, a yellow and a violet marker, a dark
// one on the lawn.
inline constexpr SampleBackground kBgPark{
    "bg_park.png",
    {{0, 0, 1920, 460, 0xFFB4DCF0u},
     {0, 460, 1920, 1080, 0xFF3C8C3Cu},
     {240, 80, 400, 240, 0xFFF0D020u},
     {1440, 80, 1600, 240, 0xFF9040B0u},
     {1200, 800, 1360, 960, 0xFF282828u},
     {0, 0, 0, 0, 0}}};

// The colour the background has at (x, y).
constexpr std::uint32_t BackgroundColourAt(const SampleBackground& background, std::int32_t x, std::int32_t y) {
    std::uint32_t colour = 0;
    for (const PictureArea& area : background.areas)
        if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) colour = area.colour;
    return colour;
}

// The background's pixels, rows top first (kBackgroundWidth per row).
std::vector<std::uint32_t> DrawBackground(const SampleBackground& background);

// The background as a PNG file, written by the engine's own saver; empty
// when it cannot be made.
std::vector<std::uint8_t> MakeBackgroundPng(const SampleBackground& background);

}  // namespace sample_assets

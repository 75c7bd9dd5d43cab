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

// A picture: areas painted in order, later ones over earlier ones, on a
// picture of its size (the backgrounds' size unless given).
struct SampleBackground {
    const char* file;  // its name in the archive
    PictureArea areas[6];
    std::int32_t width = kBackgroundWidth;
    std::int32_t height = kBackgroundHeight;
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

// "ev_sakura01": the event picture, at 1280 x 720 so that the director fits
// it to the screen: a pink sky over a dark trunk, a white and a green marker.
inline constexpr SampleBackground kEvSakura01{
    "ev_sakura01.png",
    {{0, 0, 1280, 720, 0xFFF4B8C8u},
     {560, 240, 720, 720, 0xFF5A3A28u},
     {80, 80, 240, 240, 0xFFF8F8F8u},
     {1040, 80, 1200, 240, 0xFF30A050u},
     {0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0}},
    1280,
    720};

// "ov_petals": the overlay a page names, a small picture of two colours.
inline constexpr SampleBackground kOvPetals{
    "ov_petals.png",
    {{0, 0, 320, 180, 0xFFFFE0F0u}, {120, 60, 200, 120, 0xFFD02070u}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    320,
    180};

// The colour the background has at (x, y).
constexpr std::uint32_t BackgroundColourAt(const SampleBackground& background, std::int32_t x, std::int32_t y) {
    std::uint32_t colour = 0;
    for (const PictureArea& area : background.areas)
        if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) colour = area.colour;
    return colour;
}

// The picture's pixels, rows top first (its width per row).
std::vector<std::uint32_t> DrawBackground(const SampleBackground& background);

// The background as a PNG file, written by the engine's own saver; empty
// when it cannot be made.
std::vector<std::uint8_t> MakeBackgroundPng(const SampleBackground& background);

}  // namespace sample_assets

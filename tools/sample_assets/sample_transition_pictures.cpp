/*
 * Computes the transition pictures from formulas, without source images. DrawPicture calls a
 * function for each pixel, and the makers differ mainly in that function; the alpha map is instead
 * written straight into its pixel buffer and saved through a memory stream. RingLevel serves both
 * the map and the dot. The formulas are mostly whole-number arithmetic on levels from 0 to 255,
 * with guards where a difference could fall below zero. Failures end as empty bytes.
 */
#include "tools/sample_assets/sample_transition_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "data/mem_stream.h"
#include "image/alpha_map.h"
#include "image/bg.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "tools/sample_assets/sample_png.h"

namespace sample_assets {

namespace {

using PixelAt = std::function<std::uint32_t(std::int32_t x, std::int32_t y)>;

// Fills a new picture row by row with what pixel returns, as 0xAARRGGBB. The result is a null
// reference on failure, so callers test it before encoding.
ref_ptr<IKBg> DrawPicture(std::int32_t width, std::int32_t height, bool hasAlpha, const PixelAt& pixel) {
    IKInterfaceMng* mng = GetInterfaceMng();
    ref_ptr<IKBg> picture;
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibBg, picture.GetOutAddress())) || !picture.IsValid()) return {};
    if (FAILED(picture->Create(width, height, hasAlpha, false))) return {};
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) picture->GetLines()[y][x] = pixel(x, y);
    return picture;
}

// An opaque grey; level must not exceed 255, or it would spill into the next channel. 0x80 gives
// 0xFF808080.
std::uint32_t Grey(std::uint32_t level) { return 0xFF000000u | level << 16 | level << 8 | level; }

// Distance from the centre of a w x h area as 0 (centre) to 255 (corner).
std::uint32_t RingLevel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    // The centre is at half the size, so in a 32 × 32 area pixel (16, 16) gives 0 and (0, 0) gives
    // 255, while (31, 31) reaches only 239.
    const double dx = x - width / 2.0;
    const double dy = y - height / 2.0;
    const double corner = std::sqrt(width * width / 4.0 + height * height / 4.0);
    const double share = std::sqrt(dx * dx + dy * dy) / corner;
    return static_cast<std::uint32_t>(share >= 1.0 ? 255.0 : share * 255.0);
}

std::vector<std::uint8_t> MakeRulePicture() {
    const ref_ptr<IKBg> picture = DrawPicture(kRulePictureWidth, kRulePictureHeight, false, [](auto x, auto y) {
        // Dividing by the size less one makes the last column and row reach exactly 255. The
        // average of the two then runs from 0 at the top left to 255 at the bottom right; the top
        // right corner gives (255 + 0) / 2 = 127.
        const std::uint32_t across = static_cast<std::uint32_t>(x) * 255u / (kRulePictureWidth - 1);
        const std::uint32_t down = static_cast<std::uint32_t>(y) * 255u / (kRulePictureHeight - 1);
        return Grey((across + down) / 2);
    });
    return picture ? EncodePng(*picture) : std::vector<std::uint8_t>{};
}

// The centre turns first: bright in the middle, dark at the corners.
std::vector<std::uint8_t> MakeRuleMap() {
    ref_ptr<IKAlphaMap> map;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibAlphaMap, map.GetOutAddress())) || !map) return {};
    if (FAILED(map->Create(kRuleMapWidth, kRuleMapHeight))) return {};
    std::uint8_t* pixels = map->GetPixels();
    // Rows are stepped by the map's pitch, which need not equal its width.
    const std::int32_t pitch = map->GetPitch();
    for (std::int32_t y = 0; y < kRuleMapHeight; ++y)
        for (std::int32_t x = 0; x < kRuleMapWidth; ++x)
            pixels[y * pitch + x] = static_cast<std::uint8_t>(255u - RingLevel(x, y, kRuleMapWidth, kRuleMapHeight));
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    if (FAILED(map->Save(stream.Get()))) return {};
    std::vector<std::uint8_t> bytes(stream->GetSize());
    // Rewound first, since saving leaves the stream at its end.
    stream->Seek(0);
    if (stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size()) return {};
    return bytes;
}

// A glow brightest down the middle; the tile (upper half) carries pale blue
// stripes, the lower half is plain, so the tiling shows on screen.
std::vector<std::uint8_t> MakeBand() {
    const ref_ptr<IKBg> picture = DrawPicture(kBandWidth, kBandHeight, true, [](auto x, auto y) {
        // Doubling x and adding 1 measures from the true middle between columns 79 and 80, so both
        // sides match: these two get alpha 254, and columns 0 and 159 get 2.
        const std::uint32_t alpha = 255u - static_cast<std::uint32_t>(std::abs(2 * x - kBandWidth + 1)) * 255u /
                                               static_cast<std::uint32_t>(kBandWidth);
        // Stripes are 12 rows on and 12 off. The tile's 120 rows hold five whole pairs, so it
        // repeats without a seam; a new tile height should stay a multiple of 24.
        const bool stripe = y < kBandTile.bottom && (y / 12) % 2 == 0;
        const std::uint32_t colour = stripe ? 0xC8E0FFu : 0xFFFFF0u;
        return alpha << 24 | colour;
    });
    if (!picture) return {};
    PictureInfo info;
    // The tile's layer has to be stored before encoding, as it is part of the file.
    info.AddLayer("%tile", kBandTile, "");
    if (!info.StoreIn(*picture)) return {};
    return EncodePng(*picture);
}

// A four-pointed star: opaque along the two axes, fading towards the
// corners and the rim.
std::vector<std::uint8_t> MakeStar() {
    const ref_ptr<IKBg> picture = DrawPicture(kSparkleSize, kSparkleSize, true, [](auto x, auto y) {
        const std::int32_t dx = std::abs(2 * x - kSparkleSize + 1);
        const std::int32_t dy = std::abs(2 * y - kSparkleSize + 1);
        // The smaller distance weighs six times as much as the larger, which makes the points
        // thin. Near the centre both are 1, so spread is 7 and alpha 228; at the left end of the
        // axis, 31 and 1 give 37 and alpha 108.
        const std::int32_t spread = std::min(dx, dy) * 6 + std::max(dx, dy);
        // Far from the axes the value falls well below zero, and without the clamp the cast to
        // unsigned would give wrong alphas.
        const std::int32_t alpha = std::max(0, 255 - spread * 255 / (2 * kSparkleSize));
        return static_cast<std::uint32_t>(alpha) << 24 | 0xFFF8C0u;
    });
    return picture ? EncodePng(*picture) : std::vector<std::uint8_t>{};
}

// A soft round dot.
std::vector<std::uint8_t> MakeDot() {
    const ref_ptr<IKBg> picture = DrawPicture(kSparkleSize, kSparkleSize, true, [](auto x, auto y) {
        const std::uint32_t level = RingLevel(x, y, kSparkleSize, kSparkleSize);
        // Fades from 255 at the centre to 0 at level 180, about 16 pixels out, which is half the
        // picture's width; level 90 gives 127. The test comes first because 180 - level would wrap
        // in unsigned arithmetic.
        const std::uint32_t alpha = level >= 180 ? 0 : (180 - level) * 255 / 180;
        return alpha << 24 | 0xFFE0F0u;
    });
    return picture ? EncodePng(*picture) : std::vector<std::uint8_t>{};
}

}  // namespace

// The event picture is drawn by the shared background maker, the others above. A failed one stays
// in the list with empty bytes.
std::vector<GeneratedFile> MakeTransitionFiles() {
    return {{kEvSakura02.file, MakeBackgroundPng(kEvSakura02)},
            {kRulePictureFile, MakeRulePicture()},
            {kRuleMapFile, MakeRuleMap()},
            {kBandFile, MakeBand()},
            {kStarFile, MakeStar()},
            {kDotFile, MakeDot()}};
}

}  // namespace sample_assets

// The pictures the sample's transition pages name: a second event picture
// (the zoom between two of them), a rule picture and an alpha map for the
// rule cross-fades, the sparkle wipe's band picture (its repeating part
// marked by a "%tile" layer) and two sparkle pictures.
#pragma once

#include <cstdint>

#include "kernel/rect.h"
#include "tools/sample_assets/sample_pictures.h"
#include "tools/sample_assets/sample_ui_assets.h"

namespace sample_assets {

// "ev_sakura02": the second event picture, 1280 x 720 like the first: an
// evening sky over a row of trees, an orange and a white marker.
inline constexpr SampleBackground kEvSakura02{
    "ev_sakura02.png",
    {{0, 0, 1280, 720, 0xFFE8A070u},
     {0, 420, 1280, 720, 0xFF6A4A5Au},
     {120, 500, 280, 660, 0xFFF08020u},
     {1000, 100, 1160, 260, 0xFFF8F8F8u},
     {0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0}},
    1280,
    720};

// "rule_diagonal.png": grey rising along the diagonal, a rule picture the
// cross-fade turns into an alpha map (bright parts turn first).
inline constexpr const char* kRulePictureFile = "rule_diagonal.png";
inline constexpr std::int32_t kRulePictureWidth = 480;
inline constexpr std::int32_t kRulePictureHeight = 270;
// "af/rule_iris.af": an alpha map of rings from the centre outwards, written
// by the engine's alpha-map writer ("pic/af/rule_iris.af" to the game).
inline constexpr const char* kRuleMapFile = "af/rule_iris.af";
inline constexpr std::int32_t kRuleMapWidth = 384;
inline constexpr std::int32_t kRuleMapHeight = 216;
// "kira_band.png": the band drawn along the sparkle wipe's front; its
// "%tile" layer is the upper half, repeated down the screen.
inline constexpr const char* kBandFile = "kira_band.png";
inline constexpr std::int32_t kBandWidth = 160;
inline constexpr std::int32_t kBandHeight = 240;
inline constexpr KLibRect kBandTile{0, 0, kBandWidth, kBandHeight / 2};
// "kira_star.png" and "kira_dot.png": the sparkles, soft shapes with alpha.
inline constexpr const char* kStarFile = "kira_star.png";
inline constexpr const char* kDotFile = "kira_dot.png";
inline constexpr std::int32_t kSparkleSize = 32;

std::vector<GeneratedFile> MakeTransitionFiles();

}  // namespace sample_assets

// The title screen's pictures: the layout picture whose layers place the
// buttons and the focus marker, the background with marker areas of known
// colours, the buttons' shared picture (six looks, a face of its own for
// each button with the words of what it does) and the marker. The layout constants are the pictures'
// definition: the generator draws from them and the tests read them.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_assets/sample_pictures.h"
#include "tools/sample_assets/sample_ui_assets.h"

namespace sample_assets {

inline constexpr const char kTitleLayoutFile[] = "parts/title/title.png";
inline constexpr const char kTitleButtonsFile[] = "parts/title/btn.png";
inline constexpr const char kTitleFocusFile[] = "parts/title/focus.png";

// "parts/title/title.jpg": a night-blue field with a gold and a teal marker
// at the top and a pale band behind the logo's place; the marker areas lie
// on whole JPEG blocks, so they decode within a step or two of their colour.
inline constexpr SampleBackground kTitleBackground{
    "parts/title/title.jpg",
    {{0, 0, 1920, 1080, 0xFF28385Cu},
     {160, 160, 320, 320, 0xFFE0B040u},
     {1600, 160, 1760, 320, 0xFF30B0A0u},
     {160, 640, 1120, 800, 0xFFD8DCE8u},
     {0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0}}};

// The opening's two full-screen pictures: "parts/title/brand_logo.png" (the
// game asks for it without extension), a dark field with a crimson and a
// white marker, and "parts/title/caution.png", a pale field with a green and
// a navy marker.
inline constexpr SampleBackground kBrandLogo{
    "parts/title/brand_logo.png",
    {{0, 0, 1920, 1080, 0xFF181820u},
     {640, 400, 960, 560, 0xFFC02040u},
     {960, 400, 1280, 560, 0xFFF0F0F0u},
     {0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0}}};
inline constexpr SampleBackground kCaution{
    "parts/title/caution.png",
    {{0, 0, 1920, 1080, 0xFFE8E4D0u},
     {320, 320, 640, 480, 0xFF208040u},
     {1280, 320, 1600, 480, 0xFF203070u},
     {0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0}}};

// The buttons, in the title's order, each 360 × 80, stacked at the right.
inline constexpr std::int32_t kTitleButtonCount = 5;
inline constexpr const char* kTitleButtonNames[kTitleButtonCount] = {"start", "load", "omake", "config", "exit"};
inline constexpr std::int32_t kTitleButtonWidth = 360;
inline constexpr std::int32_t kTitleButtonHeight = 80;
inline constexpr std::int32_t kTitleButtonLeft = 1440;
inline constexpr std::int32_t kTitleButtonTop = 560;
inline constexpr std::int32_t kTitleButtonPitch = 96;
// Each button's face in its "off" look.
inline constexpr std::uint32_t kTitleButtonFaces[kTitleButtonCount] = {0xFFC04848u, 0xFF4878C0u, 0xFF48A060u,
                                                                      0xFFA070C0u, 0xFFC09040u};
// The words on each face (what the title does with the button: a new game,
// the load screen, the gallery, the settings, the end), 40 pixels high.
inline constexpr const char* kTitleButtonWords[kTitleButtonCount] = {"はじめから", "ロード", "おまけ", "設定", "終了"};
inline constexpr std::int32_t kTitleButtonWordSize = 40;
// No word comes within this many pixels of a face's left and right edges:
// there the face shows its plain colour (beside the 4-pixel border and the
// 8-pixel glow of the focused look).
inline constexpr std::int32_t kTitleButtonPlainInset = 24;
// A point of button n's face in its plain colour, halfway down.
constexpr std::int32_t TitleButtonPlainX() { return kTitleButtonLeft + kTitleButtonPlainInset / 2 + 4; }
// The disabled looks' face.
inline constexpr std::uint32_t kTitleButtonDisabledFace = 0xFF707070u;
// The marker, 32 × 48, left of the focused button.
inline constexpr std::int32_t kTitleFocusWidth = 32;
inline constexpr std::int32_t kTitleFocusHeight = 48;
inline constexpr std::int32_t kTitleFocusLeft = 1392;
inline constexpr std::uint32_t kTitleFocusColour = 0xFFF8E060u;

constexpr std::int32_t TitleButtonTop(std::int32_t n) { return kTitleButtonTop + n * kTitleButtonPitch; }
constexpr std::int32_t TitleFocusTop(std::int32_t n) {
    return TitleButtonTop(n) + (kTitleButtonHeight - kTitleFocusHeight) / 2;
}

std::vector<GeneratedFile> MakeTitleFiles();
// The background as a JPEG file.
std::vector<std::uint8_t> MakeTitleBackgroundJpeg();

}  // namespace sample_assets

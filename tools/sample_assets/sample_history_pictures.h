// The history screen's own pictures under "parts/history/": the screen's
// background with the layers that place the toolbar and the page list, the
// toolbar's window with one "%btn" entry per button, and the toolbar's
// buttons (one "%parts" entry per name, six state looks). The sizes, places
// and colours are the pictures' definition: the generator draws from them
// and the tests read them.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_assets/sample_ui_layout.h"

namespace sample_assets {

// --- "parts/history/history.png", screen-sized ---
// A translucent dark panel over the whole screen: the page's scene, rebuilt
// behind each backlog page, shows through it dimmed, and the page's text
// stands on its own message window above it.
inline constexpr const char kHistoryScreenFile[] = "parts/history/history.png";
inline constexpr std::uint32_t kHistoryScreenPanel = 0x90101828u;

// What the panel makes of a scene's opaque colour under it (0xRRGGBB; the
// rounding of the screen's own blending may differ by one).
constexpr std::uint32_t HistoryScreenOver(std::uint32_t scene) {
    const std::uint32_t alpha = kHistoryScreenPanel >> 24;
    std::uint32_t colour = 0;
    for (int shift : {16, 8, 0}) {
        const std::uint32_t panel = (kHistoryScreenPanel >> shift) & 0xFFu;
        const std::uint32_t under = (scene >> shift) & 0xFFu;
        colour |= ((panel * alpha + under * (255u - alpha) + 127u) / 255u) << shift;
    }
    return colour;
}

// Two flat patches in the top-left corner, outside every part drawn over
// the screen: a frame showing both shows the backlog.
inline constexpr LayoutRect kHistoryMarkerA{40, 40, 120, 120};
inline constexpr LayoutRect kHistoryMarkerB{40, 140, 120, 220};
inline constexpr std::uint32_t kHistoryMarkerColourA = 0xFF30C0A0u;
inline constexpr std::uint32_t kHistoryMarkerColourB = 0xFFC06030u;
// "%btn_win": the toolbar's top-left corner; the page list's parts.
inline constexpr LayoutRect kHistoryToolbarCorner{1208, 16, 1888, 80};
inline constexpr LayoutRect kHistoryPageArea{200, 100, 1700, 720};
inline constexpr LayoutRect kHistoryButtonUp{1740, 100, 1780, 140};
inline constexpr LayoutRect kHistoryButtonDown{1740, 680, 1780, 720};
inline constexpr LayoutRect kHistoryScrollBase{1748, 148, 1772, 672};
inline constexpr LayoutRect kHistoryScrollArea{1748, 148, 1772, 672};

// --- The toolbar: "parts/history/log_win.png" and "log_btn.png" ---
inline constexpr const char kHistoryToolbarFile[] = "parts/history/log_win.png";
inline constexpr const char kHistoryToolbarButtonsFile[] = "parts/history/log_btn.png";
inline constexpr std::int32_t kHistoryToolButtonCount = 6;
inline constexpr const char* kHistoryToolButtonNames[kHistoryToolButtonCount] = {"prev", "next", "play",
                                                                                 "load", "mode", "close"};
// What each says: an older page, a newer one, the voice again, resume here,
// between one page and the list, leave.
inline constexpr const char* kHistoryToolButtonWords[kHistoryToolButtonCount] = {"前へ", "次へ", "音声",
                                                                                 "再開", "表示切替", "閉じる"};
inline constexpr std::int32_t kHistoryToolButtonWidth = 104;
inline constexpr std::int32_t kHistoryToolButtonHeight = 48;
inline constexpr std::int32_t kHistoryToolButtonStep = 112;
inline constexpr std::int32_t kHistoryToolbarWidth = kHistoryToolButtonCount * kHistoryToolButtonStep + 8;
inline constexpr std::int32_t kHistoryToolbarHeight = 64;
inline constexpr std::uint32_t kHistoryToolbarColour = 0xE0182030u;

// Button i on the toolbar ("%btn" entry i, relative to the toolbar).
constexpr LayoutRect HistoryToolButtonRect(std::int32_t i) {
    return {8 + i * kHistoryToolButtonStep, 8, 8 + i * kHistoryToolButtonStep + kHistoryToolButtonWidth,
            8 + kHistoryToolButtonHeight};
}
// Button i's part in every cell of the button picture.
constexpr LayoutRect HistoryToolButtonPart(std::int32_t i) {
    return {i * kHistoryToolButtonWidth, 0, (i + 1) * kHistoryToolButtonWidth, kHistoryToolButtonHeight};
}
inline constexpr std::int32_t kHistoryToolCellWidth = kHistoryToolButtonCount * kHistoryToolButtonWidth;

// The six looks, in the order of the picture button's state indices.
inline constexpr std::int32_t kHistoryToolStateCount = 6;
inline constexpr const char* kHistoryToolStates[kHistoryToolStateCount] = {
    "off", "on", "off focus", "on focus", "off disable", "on disable"};
inline constexpr ButtonLook kHistoryToolLooks[kHistoryToolStateCount] = {
    {0xFF203050u, 0xFF8090B0u, 0xFFC0C8D8u},  // off
    {0xFF4068A8u, 0xFFF0F4FFu, 0xFFFFFFFFu},  // on
    {0xFF305080u, 0xFFC0D0F0u, 0xFFFFFFFFu},  // off focus
    {0xFF5080C0u, 0xFFFFFFFFu, 0xFFFFFFFFu},  // on focus
    {0xFF202428u, 0xFF404448u, 0xFF606468u},  // off disable
    {0xFF283038u, 0xFF505458u, 0xFF707478u},  // on disable
};

// --- The page list's entry: "parts/history/page.png" ---
// Four cells side by side ("off", "on", "off focus", "on focus"), each a
// frame of the look's border around its face; the layers below are
// measured on cell 0. The frame keeps 24-pixel borders and stretches its
// middle; frames are built in whole 8 x 8 tiles.
inline constexpr const char kHistoryPageFile[] = "parts/history/page.png";
inline constexpr std::int32_t kHistoryPageCellWidth = 1400;
inline constexpr std::int32_t kHistoryPageCellHeight = 200;
inline constexpr std::int32_t kHistoryPageCellCount = 4;
inline constexpr const char* kHistoryPageStates[kHistoryPageCellCount] = {"off", "on", "off focus", "on focus"};
inline constexpr std::uint32_t kHistoryPageFaces[kHistoryPageCellCount] = {0xC0182438u, 0xD0284060u, 0xC8203050u,
                                                                          0xD8304C70u};
inline constexpr std::uint32_t kHistoryPageBorder = 0xFF8090B0u;
inline constexpr LayoutRect kHistoryPageText{320, 60, 1280, 184};
inline constexpr LayoutRect kHistoryPageName{320, 14, 800, 56};
inline constexpr LayoutRect kHistoryPageThumb{24, 24, 296, 177};
inline constexpr LayoutRect kHistoryPageVoice{1296, 16, 1340, 60};
inline constexpr LayoutRect kHistoryPageLoad{1344, 16, 1388, 60};
inline constexpr LayoutRect kHistoryPageZoom{24, 24, 1376, 176};
inline constexpr LayoutRect kHistoryPageTile{0, 0, 8, 8};

// --- "parts/history/thumb_frame.png": a frame around the thumbnail ---
inline constexpr const char kHistoryThumbFrameFile[] = "parts/history/thumb_frame.png";
inline constexpr std::int32_t kHistoryThumbFrameWidth = 288;
inline constexpr std::int32_t kHistoryThumbFrameHeight = 169;
inline constexpr LayoutRect kHistoryThumbFrameInner{8, 8, 280, 161};
inline constexpr std::uint32_t kHistoryThumbFrameColour = 0xFFD8C890u;

// --- The entry's buttons: "btn_voice.png" and "btn_load_p.png" ---
// Six 44 x 44 cells, one per state look (the toolbar's looks), each with
// its icon: a speaker for the voice, the toolbar's load mark for loading.
inline constexpr const char kHistoryVoiceButtonFile[] = "parts/history/btn_voice.png";
inline constexpr const char kHistoryLoadButtonFile[] = "parts/history/btn_load_p.png";
inline constexpr std::int32_t kHistoryEntryButtonSize = 44;

// --- "parts/history/scr_base.png": the scroll track under the thumb ---
inline constexpr const char kHistoryScrollBaseFile[] = "parts/history/scr_base.png";
inline constexpr std::uint32_t kHistoryScrollBaseColour = 0xFF101820u;

std::vector<std::uint8_t> MakeHistoryScreenPng();
std::vector<std::uint8_t> MakeHistoryPagePng();
std::vector<std::uint8_t> MakeHistoryThumbFramePng();
// `load`: the load button, else the voice button.
std::vector<std::uint8_t> MakeHistoryEntryButtonPng(bool load);
std::vector<std::uint8_t> MakeHistoryScrollBasePng();
std::vector<std::uint8_t> MakeHistoryToolbarPng();
std::vector<std::uint8_t> MakeHistoryToolbarButtonsPng();

}  // namespace sample_assets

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
inline constexpr const char kHistoryScreenFile[] = "parts/history/history.png";
inline constexpr std::uint32_t kHistoryScreenTop = 0xFF101828u;
inline constexpr std::uint32_t kHistoryScreenBottom = 0xFF283850u;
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

std::vector<std::uint8_t> MakeHistoryScreenPng();
std::vector<std::uint8_t> MakeHistoryToolbarPng();
std::vector<std::uint8_t> MakeHistoryToolbarButtonsPng();

}  // namespace sample_assets

// The sample game's pictures of the common windows (popup menu, message
// box, yes/no question, notices): sizes, layer rectangles and names in the
// archive. These values are the pictures' definition: the generator draws
// from them and the tests read them.
#pragma once

#include <cstdint>

#include "tools/sample_assets/sample_ui_layout.h"

namespace sample_assets {

// "parts/common/cmn_window.png": the frame of menus, boxes and notices; one
// pattern cell, a stretched middle ("%zoom" option "true").
inline constexpr const char kCommonWindowFile[] = "parts/common/cmn_window.png";
inline constexpr std::int32_t kCommonWindowWidth = 120;
inline constexpr std::int32_t kCommonWindowHeight = 80;
inline constexpr LayoutRect kCommonWindowText{16, 16, 104, 64};
inline constexpr LayoutRect kCommonWindowZoom{24, 24, 96, 56};

// "parts/common/cmn_window_yesno.png": the question's and the OK box's frame,
// with the places of the two answer buttons; its "%tile" layer makes the
// frame grow by whole 8-pixel tiles.
inline constexpr const char kYesNoWindowFile[] = "parts/common/cmn_window_yesno.png";
inline constexpr std::int32_t kYesNoWindowWidth = 360;
inline constexpr std::int32_t kYesNoWindowHeight = 160;
inline constexpr LayoutRect kYesNoWindowText{20, 16, 340, 96};
inline constexpr LayoutRect kYesNoWindowZoom{32, 32, 328, 88};
inline constexpr LayoutRect kYesNoWindowYes{60, 108, 160, 144};
inline constexpr LayoutRect kYesNoWindowNo{200, 108, 300, 144};
inline constexpr LayoutRect kYesNoWindowTile{0, 0, 8, 8};

// "parts/common/cmn_select.png": the popup menu's highlight, drawn
// additively ("focus" entry 0, option "add").
inline constexpr const char kCommonSelectFile[] = "parts/common/cmn_select.png";
inline constexpr std::int32_t kCommonSelectWidth = 200;
inline constexpr std::int32_t kCommonSelectHeight = 48;
inline constexpr LayoutRect kCommonSelectText{12, 6, 188, 42};
inline constexpr LayoutRect kCommonSelectZoom{16, 8, 184, 40};

// "parts/common/cmn_buttons.png": the "ok", "yes" and "no" buttons side by
// side in each of three state cells ("off", "on", "off focus" drawn
// additively).
inline constexpr const char kCommonButtonsFile[] = "parts/common/cmn_buttons.png";
inline constexpr std::int32_t kCommonButtonCount = 3;
inline constexpr const char* kCommonButtonNames[kCommonButtonCount] = {"ok", "yes", "no"};
inline constexpr std::int32_t kCommonButtonWidth = 100;
inline constexpr std::int32_t kCommonButtonHeight = 36;
inline constexpr std::int32_t kCommonButtonStateCount = 3;
inline constexpr const char* kCommonButtonStates[kCommonButtonStateCount] = {"off", "on", "off focus"};
inline constexpr const char* kCommonButtonStateOptions[kCommonButtonStateCount] = {"", "", "add"};
inline constexpr std::int32_t kCommonButtonCellWidth = kCommonButtonWidth * kCommonButtonCount;

// Button n's part in a cell ("%parts" entry n).
constexpr LayoutRect CommonButtonPart(std::int32_t n) {
    return {n * kCommonButtonWidth, 0, (n + 1) * kCommonButtonWidth, kCommonButtonHeight};
}

// The window colours: a dark blue panel with a light edge.
inline constexpr std::uint32_t kCommonPanelTop = 0xE0283858u;
inline constexpr std::uint32_t kCommonPanelBottom = 0xE0101828u;
inline constexpr std::uint32_t kCommonPanelEdge = 0xFFB0C0E0u;
inline constexpr std::int32_t kCommonPanelBorder = 3;
// The highlight's glow.
inline constexpr std::uint32_t kCommonSelectGlow = 0x90406080u;

}  // namespace sample_assets

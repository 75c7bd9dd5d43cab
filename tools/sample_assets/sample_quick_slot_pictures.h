// The quick-slot menu's pictures under "parts/save/": the layout picture
// whose "%save" and "%load" rectangles place the list (their option text is
// the row pitch; the picture itself is never shown), and the row button,
// one cell per state look, with the rectangles of the row's three texts.
// The sizes, places and colours are the pictures' definition: the generator
// draws from them and the tests read them.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_assets/sample_ui_layout.h"

namespace sample_assets {

// --- "parts/save/qsave.png", screen-sized, transparent ---
inline constexpr const char kQuickSlotLayoutFile[] = "parts/save/qsave.png";
// The list's top-left corner (the rectangle's size is a guide only): to the
// right, above the message window's buttons that open it.
inline constexpr LayoutRect kQuickSlotSaveList{1180, 200, 1820, 760};
inline constexpr LayoutRect kQuickSlotLoadList{1180, 200, 1820, 760};
inline constexpr std::int32_t kQuickSlotPitch = 50;

// --- "parts/save/qsavesel.png": the row button ---
// Four cells side by side, one per state layer of kButtonStates (the window
// buttons' states, "off focus" an added glow), each a face in the look's
// colour inside its border.
inline constexpr const char kQuickSlotRowFile[] = "parts/save/qsavesel.png";
inline constexpr std::int32_t kQuickSlotRowWidth = 640;
inline constexpr std::int32_t kQuickSlotRowHeight = 46;
// The texts' places in a row.
inline constexpr LayoutRect kQuickSlotNumber{16, 8, 72, 40};
inline constexpr LayoutRect kQuickSlotTitle{88, 8, 400, 40};
inline constexpr LayoutRect kQuickSlotDate{416, 8, 624, 40};

// The middle of slot row `index` (0 to 9; 10 the last row) on the screen,
// once the menu has opened.
constexpr std::int32_t QuickSlotRowMiddleY(std::int32_t index) {
    return kQuickSlotSaveList.top + index * kQuickSlotPitch + kQuickSlotRowHeight / 2;
}

std::vector<std::uint8_t> MakeQuickSlotLayoutPng();
std::vector<std::uint8_t> MakeQuickSlotRowPng();

}  // namespace sample_assets

// The save and load screens' pictures under "parts/save/" and "parts/load/":
// the layout picture whose layers place every part, the backgrounds, the
// title words, the list's item with its stars, delete button and "new"
// mark, the sort and tab buttons, the list background and the information
// panel's buttons. The places and colours are the pictures' definition: the
// generator draws from them and the tests read them.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_assets/sample_ui_assets.h"
#include "tools/sample_assets/sample_ui_layout.h"

namespace sample_assets {

// The layout of "screen.png" (both screens share it).
inline constexpr LayoutRect kSaveTitle{60, 30, 460, 110};
inline constexpr LayoutRect kSaveClose{1800, 30, 1880, 90};
inline constexpr LayoutRect kSaveDiskUsage{1400, 960, 1880, 1060};
inline constexpr std::int32_t kSaveSortButtons = 4;
inline constexpr std::int32_t kSaveSortWidth = 160;
inline constexpr std::int32_t kSaveSortHeight = 50;
constexpr LayoutRect SaveSortRect(std::int32_t i) {
    return {60 + i * 180, 970, 60 + i * 180 + kSaveSortWidth, 970 + kSaveSortHeight};
}
inline constexpr std::int32_t kSaveTabWidth = 200;
inline constexpr std::int32_t kSaveTabHeight = 50;
constexpr LayoutRect SaveTabRect(std::int32_t i) {
    return {60 + i * 220, 130, 60 + i * 220 + kSaveTabWidth, 130 + kSaveTabHeight};
}
// The list's background: from the row of the tabs down, one cell a tab, the
// box of the list below the tabs and the shown tab (which has no button) in
// its place above, with its words.
inline constexpr LayoutRect kSaveListBackground{40, 130, 1140, 940};
inline constexpr std::int32_t kSaveListBoxTop = 180;
inline constexpr LayoutRect kSaveMargin{0, 0, 10, 10};
inline constexpr LayoutRect kSaveScrollArea{60, 200, 1060, 920};
inline constexpr LayoutRect kSaveListArea{60, 200, 1060, 920};
inline constexpr LayoutRect kSaveButtonUp{1080, 200, 1120, 240};
inline constexpr LayoutRect kSaveButtonDown{1080, 880, 1120, 920};
inline constexpr LayoutRect kSaveScrollBase{1088, 248, 1112, 872};
inline constexpr LayoutRect kSaveInfoThumb{1200, 200, 1680, 470};
inline constexpr LayoutRect kSaveInfoText[3] = {{1200, 500, 1880, 540}, {1200, 550, 1880, 590},
                                               {1200, 600, 1880, 800}};
inline constexpr std::int32_t kSaveInfoButtonWidth = 200;
inline constexpr std::int32_t kSaveInfoButtonHeight = 60;
inline constexpr LayoutRect kSaveInfoRename{1200, 840, 1400, 900};
inline constexpr LayoutRect kSaveInfoDelete{1420, 840, 1620, 900};
inline constexpr LayoutRect kSaveInfoOpen{1640, 840, 1840, 900};

// The backgrounds: a flat field with a marker patch of each screen's own
// colour in the top-right corner, under no part.
inline constexpr LayoutRect kSaveScreenMarker{1500, 120, 1580, 180};
inline constexpr std::uint32_t kSaveScreenField = 0xFF203048u;
inline constexpr std::uint32_t kLoadScreenField = 0xFF302040u;
inline constexpr std::uint32_t kSaveScreenMarkerColour = 0xFF40C080u;
inline constexpr std::uint32_t kLoadScreenMarkerColour = 0xFFC04080u;
inline constexpr std::uint32_t kSaveTitleColour = 0xFFE0D060u;
inline constexpr std::uint32_t kLoadTitleColour = 0xFF60D0E0u;

// The item, "btn_data.png" / "btn_newdata.png": six looks side by side; the
// layers are measured on cell 0.
inline constexpr std::int32_t kSaveItemWidth = 1000;
inline constexpr std::int32_t kSaveItemHeight = 130;
inline constexpr LayoutRect kSaveItemThumb{10, 11, 202, 119};
inline constexpr LayoutRect kSaveItemDate{220, 8, 600, 38};
inline constexpr LayoutRect kSaveItemChapter{220, 42, 900, 80};
inline constexpr LayoutRect kSaveItemName{220, 88, 600, 120};
inline constexpr std::int32_t kSaveStarSize = 36;
constexpr LayoutRect SaveStarRect(std::int32_t i) { return {640 + i * 40, 86, 640 + i * 40 + kSaveStarSize, 122}; }
inline constexpr std::int32_t kSaveDeleteSize = 50;
inline constexpr LayoutRect kSaveItemDelete{940, 10, 990, 60};
inline constexpr LayoutRect kSaveItemNew{860, 86, 920, 122};
inline constexpr std::uint32_t kSaveNewMarkColour = 0xFFE03030u;
// The new-save slot's face: a plus in the middle of every look.
inline constexpr std::uint32_t kSaveNewSlotTint = 0x00306030u;

std::vector<GeneratedFile> MakeSaveScreenFiles();

}  // namespace sample_assets

// The gallery's pictures: the screen's background and the white picture
// after a scene replay ("bg/"), and under "parts/memory/" the layout picture
// (two looks of the window, with the layers that place every part), the tab
// buttons and their character overlays, the close and music buttons, the
// digits and completion marks, the thumbnail frames and the placeholder;
// beside them the three variations of the gallery's CG and the thumbnails of
// every CG of "_cg". The sizes, places and colours are the pictures'
// definition: the generator draws from them and the tests read them.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_assets/sample_pictures.h"
#include "tools/sample_assets/sample_ui_assets.h"
#include "tools/sample_assets/sample_ui_layout.h"

namespace sample_assets {

// The gallery's characters ("type" of "_cg" and "_event", "%parts" of the
// tab pictures), in the order of the tabs.
inline constexpr std::int32_t kGalleryCharacters = 4;
inline constexpr const char* kGalleryCharacterNames[kGalleryCharacters] = {"r", "s", "h", "m"};
inline constexpr std::int32_t kGalleryTabs = 2 * kGalleryCharacters;

inline constexpr std::uint32_t kGalleryBackgroundColour = 0xFF302838u;
inline constexpr std::uint32_t kGalleryWhiteColour = 0xFFFFFFFFu;
// The window's two looks: cell 0 for the CG tabs, cell 1 for the scene tabs.
inline constexpr LayoutRect kGalleryWindow{60, 40, 1860, 1040};
inline constexpr std::uint32_t kGalleryWindowColours[2] = {0xFF203858u, 0xFF583048u};

// Tab i ("%btn_common" i), its percentage ("%percent" i) and its marks.
inline constexpr std::int32_t kGalleryTabWidth = 180;
inline constexpr std::int32_t kGalleryTabHeight = 60;
constexpr LayoutRect GalleryTabRect(std::int32_t i) {
    return {100 + i * 200, 70, 100 + i * 200 + kGalleryTabWidth, 70 + kGalleryTabHeight};
}
constexpr LayoutRect GalleryPercentRect(std::int32_t i) { return {140 + i * 200, 140, 215 + i * 200, 176}; }
constexpr LayoutRect GalleryMarkRect(std::int32_t i) { return {220 + i * 200, 136, 260 + i * 200, 176}; }
constexpr LayoutRect GalleryMark2Rect(std::int32_t i) { return {230 + i * 200, 146, 250 + i * 200, 166}; }
inline constexpr LayoutRect kGalleryCloseRect{1760, 60, 1830, 120};
// The grid: 20-pixel gaps, the visible area and the list area.
inline constexpr LayoutRect kGalleryMargin{0, 0, 20, 20};
inline constexpr LayoutRect kGalleryScrollArea{100, 220, 1820, 860};
inline constexpr LayoutRect kGalleryListArea{100, 220, 1820, 860};
// The music player: "%btn_bgm" entries with their options, and the title.
inline constexpr std::int32_t kGalleryMusicButtons = 4;
inline constexpr const char* kGalleryMusicButtonNames[kGalleryMusicButtons] = {"prev", "play", "stop", "next"};
inline constexpr std::int32_t kGalleryMusicButtonSize = 64;
constexpr LayoutRect GalleryMusicButtonRect(std::int32_t i) {
    return {100 + i * 80, 920, 100 + i * 80 + kGalleryMusicButtonSize, 920 + kGalleryMusicButtonSize};
}
inline constexpr LayoutRect kGalleryMusicTitle{440, 920, 1100, 984};

// Thumbnail frames: "%thumb" is the thumbnail's place inside.
inline constexpr std::int32_t kGalleryItemWidth = 256;
inline constexpr std::int32_t kGalleryItemHeight = 158;
inline constexpr LayoutRect kGalleryThumbRect{16, 16, 240, 142};
inline constexpr std::int32_t kGalleryThumbWidth = 224;
inline constexpr std::int32_t kGalleryThumbHeight = 126;
inline constexpr std::uint32_t kGalleryPlaceholderColour = 0xFF505058u;
// The frame's faces, by look: plain and complete.
inline constexpr std::uint32_t kGalleryFrameColour = 0xFFC8C0B0u;
inline constexpr std::uint32_t kGalleryFullFrameColour = 0xFFE8C040u;

inline constexpr std::int32_t kGalleryDigitWidth = 25;
inline constexpr std::int32_t kGalleryDigitHeight = 36;
inline constexpr std::uint32_t kGalleryDigitColour = 0xFFF8F0E0u;

// The gallery's CG: three variations (1000, 1001, 1002) as the "_cg" table
// names them, at 1280 x 720 so that the viewer stretches them.
inline constexpr SampleBackground kEvGallery[3] = {
    {"ev_walk01.png",
     {{0, 0, 1280, 720, 0xFF70B0E0u}, {0, 480, 1280, 720, 0xFF409040u}, {100, 100, 260, 260, 0xFFF0F040u},
      {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
     1280,
     720},
    {"ev_walk02.png",
     {{0, 0, 1280, 720, 0xFF80C8F0u}, {0, 480, 1280, 720, 0xFF50A050u}, {1000, 100, 1160, 260, 0xFFE04080u},
      {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
     1280,
     720},
    {"ev_walk03.png",
     {{0, 0, 1280, 720, 0xFF406080u}, {0, 480, 1280, 720, 0xFF205020u}, {560, 300, 720, 460, 0xFFF8F8F8u},
      {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
     1280,
     720},
};

// A CG's thumbnail: its flat colour, by file name.
struct GalleryThumbnail {
    const char* file;
    std::uint32_t colour;
};
inline constexpr GalleryThumbnail kGalleryThumbnails[] = {
    {"th_sakura01.png", 0xFFF4B8C8u}, {"th_sakura02.png", 0xFFE8A070u}, {"th_walk01.png", 0xFF70B0E0u},
    {"th_walk02.png", 0xFF80C8F0u},   {"th_walk03.png", 0xFF406080u},
};

// Every gallery picture, under its path in the archive.
std::vector<GeneratedFile> MakeGalleryFiles();

}  // namespace sample_assets

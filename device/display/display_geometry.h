// The display's arithmetic on rectangles, apart from any window: where the
// frame lands in the client area, where a window of a given client size is
// placed among the monitors, and the rectangle a border drag is snapped to so
// that the client keeps the frame's aspect ratio. All integers are pixels;
// rectangles exclude their right and bottom edges.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/rect.h"

namespace display_geometry {

// Where the frame is shown in the client area: D, and how many of the
// picture's top rows (in client pixels) a full-screen menu bar still covers.
struct ViewMapping {
    KLibRect destination;
    std::int32_t cut = 0;
};

// The largest centred rectangle of the mode's aspect ratio (modeWidth x
// modeHeight) in a client area of clientWidth x clientHeight under a menu
// bar of menuHeight pixels (0 without one): laid out for the client plus the
// bar, moved down into the black border below as far as it allows, and cut
// by the rows the bar still covers.
ViewMapping MapView(std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t menuHeight,
                    std::int32_t modeWidth, std::int32_t modeHeight);

// The monitors a window is placed among.
struct Monitors {
    std::vector<KLibRect> rects;  // by device index
    std::int32_t primary = -1;    // index of the primary monitor; -1 for none
    KLibRect virtualScreen;       // where no monitor can be listed
};

// The outer rectangle of a window whose client is clientWidth x clientHeight
// with its top-left at (x, y), given the window's non-client width and
// height: kept on the monitor it overlaps most (the primary when it overlaps
// none), shrunk to 85 % of that monitor when larger, at least 200 pixels of
// it on the monitor horizontally and 100 between its top and the monitor's
// bottom.
KLibRect ComputeWindowRect(std::int32_t nonClientWidth, std::int32_t nonClientHeight, std::int32_t clientWidth,
                           std::int32_t clientHeight, std::int32_t x, std::int32_t y, const Monitors& monitors);

// Edge codes of a border drag (WM_SIZING).
inline constexpr std::int32_t kSizingLeft = 1;
inline constexpr std::int32_t kSizingRight = 2;
inline constexpr std::int32_t kSizingTop = 3;
inline constexpr std::int32_t kSizingTopLeft = 4;
inline constexpr std::int32_t kSizingTopRight = 5;
inline constexpr std::int32_t kSizingBottom = 6;
inline constexpr std::int32_t kSizingBottomLeft = 7;
inline constexpr std::int32_t kSizingBottomRight = 8;

// The window rectangle a drag of the edge proposes, snapped so that the
// client (rectangle less the non-client sizes) keeps modeWidth : modeHeight
// exactly, then moved to keep its left between the virtual screen's left and
// its right minus 20, its top between the virtual screen's top plus 5 and its
// bottom minus 20.
KLibRect SnapSizingRect(std::int32_t edge, const KLibRect& proposed, std::int32_t nonClientWidth,
                        std::int32_t nonClientHeight, std::int32_t modeWidth, std::int32_t modeHeight,
                        const KLibRect& virtualScreen);

}  // namespace display_geometry

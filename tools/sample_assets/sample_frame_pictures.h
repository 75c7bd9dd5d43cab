// The message window's pictures: the layout picture, the frame and name
// plate strips, the window buttons and the wait cursors, as PNG files
// carrying their info trees. Each function gives an empty vector when the
// picture cannot be made.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_assets/sample_ui_layout.h"

namespace sample_assets {

// "parts/frame/textframe.png": a screen-sized picture, transparent but for
// guide outlines, whose layers place the window's parts: "%textwin",
// "%text" (option: the line pitch), "%namewin", "%name" and one "%menubtn"
// entry per button (option: its name).
std::vector<std::uint8_t> MakeTextFramePng();

// A two-cell frame strip ("parts/frame/textwin.png", "namewin.png").
std::vector<std::uint8_t> MakeFrameStripPng(const FrameStrip& strip);

// "parts/frame/frm_buttons.png": one cell per state layer ("off", "on",
// "off focus" with option "add", "off disable"), each holding the seven
// buttons at their "%parts" entries.
std::vector<std::uint8_t> MakeWindowButtonsPng();

// "parts/frame/menuwin.png": the choice button, one cell per state layer
// ("off", "off focus" with option "add"), with its "%text" region and its
// stretchable "%zoom" middle (option "true").
std::vector<std::uint8_t> MakeChoiceButtonPng();

// A wait cursor strip with one "pat" entry per frame (option: its duration).
std::vector<std::uint8_t> MakeWaitCursorPng(const WaitCursorStrip& strip);

}  // namespace sample_assets

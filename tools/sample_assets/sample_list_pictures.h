// The history list's scroll parts and the event picture's cover: the up and
// down arrows, the resizable scroll thumb and its grip under
// "parts/history/", and the cover that the "_cg" table names for event
// picture 1. The sizes and colours are the pictures' definition: the
// generator draws from them and the tests read them.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_assets/sample_ui_layout.h"

namespace sample_assets {

// The arrows: square cells, one per state layer of kButtonStates (the
// window buttons' states and looks), a triangle pointing up or down.
inline constexpr const char kHistoryButtonUpFile[] = "parts/history/btn_up.png";
inline constexpr const char kHistoryButtonDownFile[] = "parts/history/btn_down.png";
inline constexpr std::int32_t kScrollArrowSize = 40;

// The thumb: cells of the same states, resizable through "%zoom" (option
// "true"), whose rectangle is the cell's middle that stretches; the margins
// outside it keep their size.
inline constexpr const char kHistoryScrollPickFile[] = "parts/history/scr_pick.png";
inline constexpr std::int32_t kScrollPickWidth = 24;
inline constexpr std::int32_t kScrollPickHeight = 48;
inline constexpr LayoutRect kScrollPickZoom{4, 8, 20, 40};
inline constexpr const char kScrollPickZoomOption[] = "true";

// The grip centred on the thumb: three ridges, cells of the same states.
inline constexpr const char kHistoryScrollGripFile[] = "parts/history/scr_pick_center.png";
inline constexpr std::int32_t kScrollGripWidth = 16;
inline constexpr std::int32_t kScrollGripHeight = 12;

// The cover of event picture 1 (its "%conceal%" cell names it without the
// extension): a veil with a lighter square in its middle.
inline constexpr const char kEventCoverFile[] = "ev_sakura01_cover.png";
inline constexpr std::int32_t kEventCoverWidth = 480;
inline constexpr std::int32_t kEventCoverHeight = 270;
inline constexpr std::uint32_t kEventCoverVeil = 0xFF503060u;
inline constexpr LayoutRect kEventCoverMark{200, 95, 280, 175};
inline constexpr std::uint32_t kEventCoverMarkColour = 0xFFC0A0D0u;

// The pictures as PNG files carrying their info trees; empty when a picture
// cannot be made.
std::vector<std::uint8_t> MakeScrollArrowPng(bool up);
std::vector<std::uint8_t> MakeScrollPickPng();
std::vector<std::uint8_t> MakeScrollGripPng();
std::vector<std::uint8_t> MakeEventCoverPng();

}  // namespace sample_assets

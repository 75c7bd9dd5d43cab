// The sample game's standing picture "hana.stx": a resource archive written
// by the engine's archive writer, holding the description tree "info" and
// one PNG per layer. Hana stands on one base with two cloths, "制服" and
// "私服" (a body each; "制服#" and "私服#", the cloths the history thumbnails
// ask for, show the same bodies), and the faces 1, 2, 3 and 5; face 1 has three frames,
// the first marked "eye" (it blinks). The figure's rectangle is the whole
// screen with the body centred in it, so a stand placed at x = 0 stands in
// the middle of the screen. The colours and places below are the picture's
// definition: the generator draws from them and the tests read them.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/rect.h"

namespace sample_assets {

inline constexpr char kHanaStxFile[] = "hana.stx";
inline constexpr KLibRect kHanaFigureRect{0, 0, 1920, 1080};

// One layer: its name (and member "<name>.png"), its rectangle in the
// figure, its colour, a marker patch (left, top, right, bottom relative to
// the layer, colour) and its option text.
struct StandLayerPicture {
    const char* name;
    KLibRect rect;
    std::uint32_t colour;
    KLibRect marker;
    std::uint32_t markerColour;
    const char* option;
};

inline constexpr KLibRect kHanaBodyRect{760, 180, 1160, 1080};
inline constexpr KLibRect kHanaFaceRect{880, 240, 1040, 400};

// The bodies: navy for "制服", rose for "私服"; a white badge at the chest.
inline constexpr StandLayerPicture kHanaBodySeifuku{"body_seifuku", kHanaBodyRect, 0xFF283C78u,
                                                     {240, 300, 300, 360}, 0xFFF8F8F8u, ""};
inline constexpr StandLayerPicture kHanaBodyShifuku{"body_shifuku", kHanaBodyRect, 0xFFE07898u,
                                                     {240, 300, 300, 360}, 0xFFF8F8F8u, ""};

// The faces, one colour each; face 1's frames differ in their eye strip
// (open, half, closed).
inline constexpr StandLayerPicture kHanaFace1Frames[3] = {
    {"face1_open", kHanaFaceRect, 0xFFF0C8A0u, {30, 60, 130, 80}, 0xFF202020u, "eye"},
    {"face1_half", kHanaFaceRect, 0xFFF0C8A0u, {30, 66, 130, 80}, 0xFF606060u, ""},
    {"face1_closed", kHanaFaceRect, 0xFFF0C8A0u, {30, 76, 130, 80}, 0xFFA0A0A0u, ""},
};
inline constexpr StandLayerPicture kHanaFace2{"face2", kHanaFaceRect, 0xFFF8D0B0u, {40, 110, 120, 130},
                                              0xFFE04040u, ""};
inline constexpr StandLayerPicture kHanaFace3{"face3", kHanaFaceRect, 0xFFF0B8A0u, {40, 40, 120, 60},
                                              0xFF802020u, ""};
inline constexpr StandLayerPicture kHanaFace5{"face5", kHanaFaceRect, 0xFFFFD8C0u, {50, 100, 110, 140},
                                              0xFFC03060u, ""};

// The colour of the layer picture at (x, y) of the layer.
constexpr std::uint32_t StandLayerColourAt(const StandLayerPicture& layer, std::int32_t x, std::int32_t y) {
    const KLibRect& m = layer.marker;
    return (x >= m.left && x < m.right && y >= m.top && y < m.bottom) ? layer.markerColour : layer.colour;
}

// The archive's bytes; empty when it cannot be made.
std::vector<std::uint8_t> MakeHanaStx();

}  // namespace sample_assets

/*
 * Draws the scroll parts and the event cover and returns them as PNG bytes. The scroll makers each
 * pass a drawing function to StateStrip, which calls it once per button state and records the
 * cells in the caller's PictureInfo; Finish then stores that info and encodes. The cover has a
 * single look and no info, so it goes straight to EncodePng.
 */
#include "tools/sample_assets/sample_list_pictures.h"

#include "tools/sample_assets/sample_canvas.h"
#include "tools/sample_assets/sample_png.h"

namespace sample_assets {

namespace {

// Shapes are drawn in eighths of a pixel.
constexpr std::int64_t P(std::int64_t pixels) { return pixels * 8; }

KLibRect ToRect(const LayoutRect& r) { return {r.left, r.top, r.right, r.bottom}; }

KLibRect Cell(std::int32_t index, std::int32_t width, std::int32_t height) {
    return {index * width, 0, (index + 1) * width, height};
}

// A strip of one cell per button state, each drawn by `draw` with the
// state's look; the info names the cells by their state layers.
template <class Draw>
ref_ptr<IKBg> StateStrip(std::int32_t cellWidth, std::int32_t cellHeight, PictureInfo& info, const Draw& draw) {
    // A null picture is handed back with the info untouched. Callers may still add layers to the
    // info, since Finish tests the picture first and returns an empty vector.
    ref_ptr<IKBg> picture = NewPicture(cellWidth * kButtonStateCount, cellHeight, true);
    if (!picture) return picture;
    info.SetPattern(cellWidth, cellHeight, kButtonStateCount);
    for (std::int32_t state = 0; state < kButtonStateCount; ++state) {
        const KLibRect cell = Cell(state, cellWidth, cellHeight);
        // The looks, state names and options are parallel tables read with one index, so their
        // orders must agree.
        draw(*picture, cell, kButtonLooks[state]);
        info.AddLayer(kButtonStates[state], cell, kButtonStateOptions[state]);
    }
    return picture;
}

std::vector<std::uint8_t> Finish(const ref_ptr<IKBg>& picture, PictureInfo& info) {
    if (!picture || !info.StoreIn(*picture)) return {};
    return EncodePng(*picture);
}

}  // namespace

std::vector<std::uint8_t> MakeScrollArrowPng(bool up) {
    const auto draw = [up](IKBg& picture, const KLibRect& cell, const ButtonLook& look) {
        FillArea(picture, cell, look.face);
        OutlineArea(picture, cell, kButtonBorder, look.border);
        // The down arrow is the up arrow mirrored in the 40-pixel cell: 28 becomes 40 - 28 = 12
        // and the tip at 11 becomes 29.
        const Shape arrow = up ? Triangle(P(10), P(28), P(30), P(28), P(20), P(11))
                               : Triangle(P(10), P(12), P(30), P(12), P(20), P(29));
        PaintShape(picture, cell, P(kScrollArrowSize), P(kScrollArrowSize), arrow, look.icon);
    };
    PictureInfo info;
    const ref_ptr<IKBg> picture = StateStrip(kScrollArrowSize, kScrollArrowSize, info, draw);
    return Finish(picture, info);
}

std::vector<std::uint8_t> MakeScrollPickPng() {
    const auto draw = [](IKBg& picture, const KLibRect& cell, const ButtonLook& look) {
        FillArea(picture, cell, look.face);
        OutlineArea(picture, cell, kButtonBorder, look.border);
    };
    PictureInfo info;
    const ref_ptr<IKBg> picture = StateStrip(kScrollPickWidth, kScrollPickHeight, info, draw);
    // Measured on the first cell, 24 x 48, this leaves fixed margins of 4 pixels at the sides and
    // 8 at top and bottom.
    info.AddLayer("%zoom", ToRect(kScrollPickZoom), kScrollPickZoomOption);
    return Finish(picture, info);
}

std::vector<std::uint8_t> MakeScrollGripPng() {
    const auto draw = [](IKBg& picture, const KLibRect& cell, const ButtonLook& look) {
        for (std::int32_t ridge = 0; ridge < 3; ++ridge) {
            // The extra half pixel puts each ridge on the middle of a pixel row: 2.5, 6.5 and 10.5
            // pixels, or 20, 52 and 84 in eighths.
            const std::int64_t y = P(2 + ridge * 4) + P(1) / 2;
            PaintShape(picture, cell, P(kScrollGripWidth), P(kScrollGripHeight), Bar(P(3), y, P(13), y, P(1)),
                       look.icon);
        }
    };
    PictureInfo info;
    const ref_ptr<IKBg> picture = StateStrip(kScrollGripWidth, kScrollGripHeight, info, draw);
    return Finish(picture, info);
}

std::vector<std::uint8_t> MakeEventCoverPng() {
    ref_ptr<IKBg> picture = NewPicture(kEventCoverWidth, kEventCoverHeight, false);
    if (!picture) return {};
    FillArea(*picture, KLibRect{0, 0, kEventCoverWidth, kEventCoverHeight}, kEventCoverVeil);
    // The mark is centred: 200 pixels remain on its left and right, 95 above and below.
    FillArea(*picture, ToRect(kEventCoverMark), kEventCoverMarkColour);
    return EncodePng(*picture);
}

}  // namespace sample_assets

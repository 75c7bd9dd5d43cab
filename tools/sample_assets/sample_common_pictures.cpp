/*
 * Builds the window, highlight and button pictures as PNG bytes. A builder makes a picture, draws
 * on it with the canvas functions, lists its layers in a PictureInfo and passes both to Finish,
 * which stores the info in the picture and encodes it. Sizes and rectangles come from the layout
 * constants, so the drawing and the recorded layers agree. An empty picture or a failed store ends
 * in an empty vector.
 */
#include "tools/sample_assets/sample_common_pictures.h"

#include "tools/sample_assets/sample_canvas.h"
#include "tools/sample_assets/sample_common_layout.h"
#include "tools/sample_assets/sample_png.h"

namespace sample_assets {

namespace {

constexpr std::int64_t kEighths = 8;

// Icons are designed in eighths of a pixel, so P(7) is 56 units. PaintShape must be given the
// design size in the same unit, or the icon is scaled wrongly.
constexpr std::int64_t P(std::int64_t pixels) { return pixels * kEighths; }

KLibRect ToRect(const LayoutRect& r) { return {r.left, r.top, r.right, r.bottom}; }

std::vector<std::uint8_t> Finish(IKBg& picture, PictureInfo& info) {
    // The info has to be stored first, because the encoder is handed only the picture.
    if (!info.StoreIn(picture)) return {};
    return EncodePng(picture);
}

// A panel filling the whole picture, with the guide outlines of nothing: the
// frame builders cut it at its "%zoom" rectangle.
ref_ptr<IKBg> Panel(std::int32_t width, std::int32_t height) {
    ref_ptr<IKBg> picture = NewPicture(width, height, true);
    if (!picture) return picture;
    const KLibRect all{0, 0, width, height};
    FillVerticalGradient(*picture, all, kCommonPanelTop, kCommonPanelBottom);
    // Drawn after the gradient, since it replaces the gradient's pixels along the border.
    OutlineArea(*picture, all, kCommonPanelBorder, kCommonPanelEdge);
    return picture;
}

// The icons of the buttons, 100 × 36, centred on (50, 18): a dot for "ok",
// a ring for "yes", a cross for "no".
Shape CommonButtonIcon(std::int32_t n) {
    if (n == 0) return Disc(P(50), P(18), P(7));
    if (n == 1) return Ring(P(50), P(18), P(7), P(10));
    // The bars' ends are rounded with radius 2, so the cross spans 40 to 60 across, the same as
    // the ring with its outer radius of 10. Any n other than 0 and 1 ends up here.
    return Union({Bar(P(42), P(10), P(58), P(26), P(2)), Bar(P(58), P(10), P(42), P(26), P(2))});
}

struct CommonButtonLook {
    std::uint32_t face;
    std::uint32_t border;
    std::uint32_t icon;
};
// Indexed by the same state number as kCommonButtonStates and kCommonButtonStateOptions, so a
// reordering must be made in all three.
constexpr CommonButtonLook kCommonButtonLooks[kCommonButtonStateCount] = {
    {0xFF203050u, 0xFF8090B0u, 0xFFC0C8D8u},  // off
    {0xFF4068A8u, 0xFFF0F4FFu, 0xFFFFFFFFu},  // on
    {0xFF383C48u, 0xFF707890u, 0xFF404858u},  // off focus: what the glow adds
};

}  // namespace

std::vector<std::uint8_t> MakeCommonWindowPng() {
    ref_ptr<IKBg> picture = Panel(kCommonWindowWidth, kCommonWindowHeight);
    if (!picture) return {};
    PictureInfo info;
    // A single cell as large as the picture: the window has no state variants.
    info.SetPattern(kCommonWindowWidth, kCommonWindowHeight, 1);
    info.AddLayer("%text", ToRect(kCommonWindowText), "");
    info.AddLayer("%zoom", ToRect(kCommonWindowZoom), "true");
    return Finish(*picture, info);
}

std::vector<std::uint8_t> MakeYesNoWindowPng() {
    ref_ptr<IKBg> picture = Panel(kYesNoWindowWidth, kYesNoWindowHeight);
    if (!picture) return {};
    PictureInfo info;
    info.SetPattern(kYesNoWindowWidth, kYesNoWindowHeight, 1);
    info.AddLayer("%text", ToRect(kYesNoWindowText), "");
    info.AddLayer("%zoom", ToRect(kYesNoWindowZoom), "true");
    info.AddLayer("%yes", ToRect(kYesNoWindowYes), "");
    info.AddLayer("%no", ToRect(kYesNoWindowNo), "");
    // The tile rectangle only records a size in the info; nothing is drawn for it.
    info.AddLayer("%tile", ToRect(kYesNoWindowTile), "");
    return Finish(*picture, info);
}

std::vector<std::uint8_t> MakeCommonSelectPng() {
    ref_ptr<IKBg> picture = NewPicture(kCommonSelectWidth, kCommonSelectHeight, true);
    if (!picture) return {};
    const KLibRect all{0, 0, kCommonSelectWidth, kCommonSelectHeight};
    FillArea(*picture, all, kCommonSelectGlow);
    OutlineArea(*picture, all, 2, kCommonPanelEdge);
    PictureInfo info;
    info.SetPattern(kCommonSelectWidth, kCommonSelectHeight, 1);
    info.AddLayer("%text", ToRect(kCommonSelectText), "");
    info.AddLayer("%zoom", ToRect(kCommonSelectZoom), "true");
    // The highlight layer spans the whole picture, border included, while the text and zoom
    // rectangles lie inside it.
    info.AddLayer("focus", all, "add");
    return Finish(*picture, info);
}

std::vector<std::uint8_t> MakeCommonButtonsPng() {
    // Three cells of 300 pixels side by side, so 900 × 36 in all.
    ref_ptr<IKBg> picture = NewPicture(kCommonButtonCellWidth * kCommonButtonStateCount, kCommonButtonHeight, true);
    if (!picture) return {};
    PictureInfo info;
    info.SetPattern(kCommonButtonCellWidth, kCommonButtonHeight, kCommonButtonStateCount);
    for (std::int32_t state = 0; state < kCommonButtonStateCount; ++state) {
        const std::int32_t left = state * kCommonButtonCellWidth;
        const CommonButtonLook& look = kCommonButtonLooks[state];
        for (std::int32_t n = 0; n < kCommonButtonCount; ++n) {
            const LayoutRect part = CommonButtonPart(n);
            // Moves the button's part into its state's cell: "yes" (n = 1) in state 1 covers x
            // from 400 to 500.
            const KLibRect face{part.left + left, part.top, part.right + left, part.bottom};
            FillArea(*picture, face, look.face);
            OutlineArea(*picture, face, 2, look.border);
            // Comes after the fill and the outline because the icon's smoothed edges blend with
            // the face already there. The design plane is 800 × 288 units, 8 to the pixel both
            // ways.
            PaintShape(*picture, face, P(kCommonButtonWidth), P(kCommonButtonHeight), CommonButtonIcon(n), look.icon);
        }
        // State layers are placed in whole-picture coordinates, one cell further right for each
        // state.
        info.AddLayer(kCommonButtonStates[state],
                      KLibRect{left, 0, left + kCommonButtonCellWidth, kCommonButtonHeight},
                      kCommonButtonStateOptions[state]);
    }
    // The parts are given relative to a cell and added once, not per state; their order follows
    // the button numbers.
    for (std::int32_t n = 0; n < kCommonButtonCount; ++n)
        info.AddLayer("%parts", ToRect(CommonButtonPart(n)), kCommonButtonNames[n]);
    return Finish(*picture, info);
}

}  // namespace sample_assets

/*
 * Draws the history screen's pictures in memory and returns each as the bytes of a PNG file. Each
 * maker creates a picture, paints it from the layout constants, records named rectangles in a
 * PictureInfo and hands both to Finish. Pictures with several states place their cells side by
 * side and name each cell by its state. A picture that cannot be created, labelled, given its info
 * or encoded yields an empty vector.
 */
#include "tools/sample_assets/sample_history_pictures.h"

#include <string>

#include "tools/sample_assets/sample_canvas.h"
#include "tools/sample_assets/sample_png.h"

namespace sample_assets {

namespace {

KLibRect ToRect(const LayoutRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The info has to go into the picture before encoding, because EncodePng is given only the
// picture. A null picture stops at the first test and is not dereferenced.
std::vector<std::uint8_t> Finish(const ref_ptr<IKBg>& picture, PictureInfo& info) {
    if (!picture || !info.StoreIn(*picture)) return {};
    return EncodePng(*picture);
}

// Words are drawn in the look's icon colour, centred on the button.
constexpr std::int32_t kToolWordSize = 20;
constexpr std::int32_t kEntryWordSize = 18;

}  // namespace

std::vector<std::uint8_t> MakeHistoryScreenPng() {
    ref_ptr<IKBg> picture = NewPicture(kScreenWidth, kScreenHeight, true);
    if (!picture) return {};
    FillArea(*picture, KLibRect{0, 0, kScreenWidth, kScreenHeight}, kHistoryScreenPanel);
    // The markers come after the panel, which would otherwise be painted over them; with alpha FF
    // they show their own colours.
    FillArea(*picture, ToRect(kHistoryMarkerA), kHistoryMarkerColourA);
    FillArea(*picture, ToRect(kHistoryMarkerB), kHistoryMarkerColourB);
    PictureInfo info;
    // This rectangle is 680 x 64, the size of the toolbar's picture (6 * 112 + 8 wide), so a
    // change to the button count or step must be carried over to it.
    info.AddLayer("%btn_win", ToRect(kHistoryToolbarCorner), "");
    info.AddLayer("%pagearea", ToRect(kHistoryPageArea), "");
    info.AddLayer("%btn_up", ToRect(kHistoryButtonUp), "");
    info.AddLayer("%btn_down", ToRect(kHistoryButtonDown), "");
    info.AddLayer("%scr_base", ToRect(kHistoryScrollBase), "");
    info.AddLayer("%scr_area", ToRect(kHistoryScrollArea), "");
    return Finish(picture, info);
}

std::vector<std::uint8_t> MakeHistoryToolbarPng() {
    ref_ptr<IKBg> picture = NewPicture(kHistoryToolbarWidth, kHistoryToolbarHeight, true);
    if (!picture) return {};
    const KLibRect all{0, 0, kHistoryToolbarWidth, kHistoryToolbarHeight};
    FillArea(*picture, all, kHistoryToolbarColour);
    OutlineArea(*picture, all, 2, kHistoryToolLooks[0].border);
    PictureInfo info;
    // The entries share one name, so AddLayer numbers them 0 to 5 in loop order and the option
    // tells which button each one is. The last runs from 568 to 672, which leaves 8 pixels at the
    // right edge as at the left.
    for (std::int32_t i = 0; i < kHistoryToolButtonCount; ++i)
        info.AddLayer("%btn", ToRect(HistoryToolButtonRect(i)), kHistoryToolButtonNames[i]);
    return Finish(picture, info);
}

std::vector<std::uint8_t> MakeHistoryToolbarButtonsPng() {
    ref_ptr<IKBg> picture =
        NewPicture(kHistoryToolCellWidth * kHistoryToolStateCount, kHistoryToolButtonHeight, true);
    if (!picture) return {};
    PictureInfo info;
    info.SetPattern(kHistoryToolCellWidth, kHistoryToolButtonHeight, kHistoryToolStateCount);
    for (std::int32_t state = 0; state < kHistoryToolStateCount; ++state) {
        const std::int32_t left = state * kHistoryToolCellWidth;
        const ButtonLook& look = kHistoryToolLooks[state];
        for (std::int32_t i = 0; i < kHistoryToolButtonCount; ++i) {
            const LayoutRect part = HistoryToolButtonPart(i);
            // Parts are measured inside a cell, so only x is shifted: button 3 in state 2 starts
            // at 2 * 624 + 312 = 1560.
            const KLibRect area{left + part.left, part.top, left + part.right, part.bottom};
            FillArea(*picture, area, look.face);
            OutlineArea(*picture, area, 2, look.border);
            if (!PaintLabel(*picture, area, kHistoryToolButtonWords[i], kToolWordSize, look.icon)) return {};
        }
        info.AddLayer(kHistoryToolStates[state], KLibRect{left, 0, left + kHistoryToolCellWidth, kHistoryToolButtonHeight},
                      "");
    }
    // One set of parts, measured on cell 0, is enough because the buttons sit at the same places
    // in each cell.
    for (std::int32_t i = 0; i < kHistoryToolButtonCount; ++i)
        info.AddLayer("%parts", ToRect(HistoryToolButtonPart(i)), kHistoryToolButtonNames[i]);
    return Finish(picture, info);
}

std::vector<std::uint8_t> MakeHistoryPagePng() {
    ref_ptr<IKBg> picture =
        NewPicture(kHistoryPageCellWidth * kHistoryPageCellCount, kHistoryPageCellHeight, true);
    if (!picture) return {};
    PictureInfo info;
    info.SetPattern(kHistoryPageCellWidth, kHistoryPageCellHeight, kHistoryPageCellCount);
    for (std::int32_t cell = 0; cell < kHistoryPageCellCount; ++cell) {
        const KLibRect area{cell * kHistoryPageCellWidth, 0, (cell + 1) * kHistoryPageCellWidth,
                            kHistoryPageCellHeight};
        FillArea(*picture, area, kHistoryPageFaces[cell]);
        OutlineArea(*picture, area, 4, kHistoryPageBorder);
        info.AddLayer(kHistoryPageStates[cell], area, "");
    }
    info.AddLayer("%text", ToRect(kHistoryPageText), "");
    info.AddLayer("%name", ToRect(kHistoryPageName), "");
    info.AddLayer("%thumb", ToRect(kHistoryPageThumb), "");
    info.AddLayer("%btn_voice", ToRect(kHistoryPageVoice), "");
    info.AddLayer("%btn_load", ToRect(kHistoryPageLoad), "");
    // The zoom area is 1352 x 152, or 169 x 19 tiles of 8 x 8; a new size should stay a whole
    // number of tiles.
    info.AddLayer("%zoom", ToRect(kHistoryPageZoom), "true");
    info.AddLayer("%tile", ToRect(kHistoryPageTile), "");
    return Finish(picture, info);
}

std::vector<std::uint8_t> MakeHistoryThumbFramePng() {
    ref_ptr<IKBg> picture = NewPicture(kHistoryThumbFrameWidth, kHistoryThumbFrameHeight, true);
    if (!picture) return {};
    const KLibRect all{0, 0, kHistoryThumbFrameWidth, kHistoryThumbFrameHeight};
    // The left margin doubles as the line's thickness, which fits because all four margins are 8
    // (288 - 280 and 169 - 161 on the far sides). The opening is 272 x 153, the same size as
    // kHistoryPageThumb.
    OutlineArea(*picture, all, kHistoryThumbFrameInner.left, kHistoryThumbFrameColour);
    PictureInfo info;
    info.AddLayer("%thumb", ToRect(kHistoryThumbFrameInner), "");
    return Finish(picture, info);
}

// The words are picked by position in the toolbar's table, index 3 for load and 2 for voice, so
// reordering that table changes these buttons too.
std::vector<std::uint8_t> MakeHistoryEntryButtonPng(bool load) {
    const std::int32_t size = kHistoryEntryButtonSize;
    ref_ptr<IKBg> picture = NewPicture(size * kHistoryToolStateCount, size, true);
    if (!picture) return {};
    // The words of the toolbar's buttons that do the same.
    const char* words = kHistoryToolButtonWords[load ? 3 : 2];
    PictureInfo info;
    info.SetPattern(size, size, kHistoryToolStateCount);
    for (std::int32_t state = 0; state < kHistoryToolStateCount; ++state) {
        const KLibRect area{state * size, 0, (state + 1) * size, size};
        const ButtonLook& look = kHistoryToolLooks[state];
        FillArea(*picture, area, look.face);
        OutlineArea(*picture, area, 2, look.border);
        if (!PaintLabel(*picture, area, words, kEntryWordSize, look.icon)) return {};
        info.AddLayer(kHistoryToolStates[state], area, "");
    }
    return Finish(picture, info);
}

// The size comes from the track's place on the screen picture, 24 x 524, so moving or resizing
// that rectangle keeps the two in step.
std::vector<std::uint8_t> MakeHistoryScrollBasePng() {
    const std::int32_t width = kHistoryScrollBase.right - kHistoryScrollBase.left;
    const std::int32_t height = kHistoryScrollBase.bottom - kHistoryScrollBase.top;
    ref_ptr<IKBg> picture = NewPicture(width, height, true);
    if (!picture) return {};
    FillArea(*picture, KLibRect{0, 0, width, height}, kHistoryScrollBaseColour);
    PictureInfo info;
    return Finish(picture, info);
}

}  // namespace sample_assets

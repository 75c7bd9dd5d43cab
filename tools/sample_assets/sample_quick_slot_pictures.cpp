/*
 * Makes the quick-slot menu's two PNG files in memory. Each maker gets a canvas, gathers
 * rectangles in a PictureInfo and hands both to Finish, which stores the info tree before
 * encoding, since the saver writes what the picture holds by then. A canvas, store or encoding
 * that fails gives an empty vector.
 */
#include "tools/sample_assets/sample_quick_slot_pictures.h"

#include <string>

#include "tools/sample_assets/sample_canvas.h"
#include "tools/sample_assets/sample_png.h"

namespace sample_assets {

namespace {

KLibRect ToRect(const LayoutRect& r) { return {r.left, r.top, r.right, r.bottom}; }

std::vector<std::uint8_t> Finish(const ref_ptr<IKBg>& picture, PictureInfo& info) {
    if (!picture || !info.StoreIn(*picture)) return {};
    return EncodePng(*picture);
}

}  // namespace

std::vector<std::uint8_t> MakeQuickSlotLayoutPng() {
    ref_ptr<IKBg> picture = NewPicture(kScreenWidth, kScreenHeight, true);
    if (!picture) return {};
    PictureInfo info;
    // Nothing is painted here: the picture only carries these two rectangles, with the row pitch
    // as text ("50").
    info.AddLayer("%save", ToRect(kQuickSlotSaveList), std::to_string(kQuickSlotPitch));
    info.AddLayer("%load", ToRect(kQuickSlotLoadList), std::to_string(kQuickSlotPitch));
    return Finish(picture, info);
}

std::vector<std::uint8_t> MakeQuickSlotRowPng() {
    ref_ptr<IKBg> picture = NewPicture(kQuickSlotRowWidth * kButtonStateCount, kQuickSlotRowHeight, true);
    if (!picture) return {};
    PictureInfo info;
    info.SetPattern(kQuickSlotRowWidth, kQuickSlotRowHeight, kButtonStateCount);
    for (std::int32_t state = 0; state < kButtonStateCount; ++state) {
        // Cells abut without a gap: state 1 spans x 640 to 1280.
        const KLibRect cell{state * kQuickSlotRowWidth, 0, (state + 1) * kQuickSlotRowWidth, kQuickSlotRowHeight};
        FillArea(*picture, cell, kButtonLooks[state].face);
        OutlineArea(*picture, cell, kButtonBorder, kButtonLooks[state].border);
        info.AddLayer(kButtonStates[state], cell, kButtonStateOptions[state]);
    }
    // The text rectangles are measured on cell 0 only, not repeated for each state.
    info.AddLayer("%num", ToRect(kQuickSlotNumber), "");
    info.AddLayer("%title", ToRect(kQuickSlotTitle), "");
    info.AddLayer("%date", ToRect(kQuickSlotDate), "");
    return Finish(picture, info);
}

}  // namespace sample_assets

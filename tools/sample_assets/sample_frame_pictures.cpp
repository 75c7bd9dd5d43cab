/*
 * Paints the message window's pictures and returns them as PNG bytes. Each public function makes a
 * canvas, draws on it, records the places of its parts as named layers in a PictureInfo and hands
 * both to Finish, which joins and encodes them. Strips hold cells of equal size side by side, one
 * per look, state or frame, and SetPattern records the cell size and count. Shapes are given in
 * eighths of a pixel and fitted to an area, while areas and layers are in whole pixels.
 */
#include "tools/sample_assets/sample_frame_pictures.h"

#include <string>

#include "tools/sample_assets/sample_canvas.h"
#include "tools/sample_assets/sample_png.h"

namespace sample_assets {

namespace {

// Icons are drawn in eighths of a pixel.
constexpr std::int64_t kEighths = 8;

KLibRect ToRect(const LayoutRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Moves a rectangle sideways only: a strip's cells differ in x alone, so this carries a place in
// cell 0 to the same place in another cell.
KLibRect Shifted(const LayoutRect& r, std::int32_t dx) { return {r.left + dx, r.top, r.right + dx, r.bottom}; }

// Right and bottom lie just past the cell, so neighbours touch without overlapping: index 2 at
// width 40 spans x 80 to 120, and index 3 starts at 120.
KLibRect Cell(std::int32_t index, std::int32_t width, std::int32_t height) {
    return {index * width, 0, (index + 1) * width, height};
}

// Pixels in eighths.
constexpr std::int64_t P(std::int64_t pixels) { return pixels * kEighths; }

// The picture with its info tree, as a PNG file.
std::vector<std::uint8_t> Finish(IKBg& picture, PictureInfo& info) {
    // The layers must be stored before encoding, since EncodePng is given only the picture. A
    // failed store gives up the whole file rather than return a picture without its layers.
    if (!info.StoreIn(picture)) return {};
    return EncodePng(picture);
}

// Button icons, 80 × 36 pixels, centred on (40, 18).
Shape ButtonIcon(const std::string& name) {
    // Twelve eighths, a pixel and a half. P takes whole pixels, so P(1.5) would lose the half.
    const std::int64_t thin = P(1) + P(1) / 2;
    if (name == "menu")
        return Union({Bar(P(29), P(11), P(51), P(11), thin), Bar(P(29), P(18), P(51), P(18), thin),
                      Bar(P(29), P(25), P(51), P(25), thin)});
    // The shaft ends at y 19 and the arrow head begins at y 17, so the two overlap and join
    // without a gap.
    if (name == "qsave")
        return Union({Bar(P(40), P(7), P(40), P(19), P(2)), Triangle(P(31), P(17), P(49), P(17), P(40), P(26)),
                      Bar(P(30), P(29), P(50), P(29), thin)});
    if (name == "qload")
        return Union({Bar(P(30), P(7), P(50), P(7), thin), Triangle(P(31), P(19), P(49), P(19), P(40), P(10)),
                      Bar(P(40), P(17), P(40), P(29), P(2))});
    if (name == "auto") return Triangle(P(33), P(8), P(33), P(28), P(50), P(18));
    if (name == "log")
        return Union({Bar(P(30), P(7), P(50), P(7), P(1)), Bar(P(30), P(29), P(50), P(29), P(1)),
                      Bar(P(30), P(7), P(30), P(29), P(1)), Bar(P(50), P(7), P(50), P(29), P(1)),
                      Bar(P(34), P(13), P(46), P(13), P(1)), Bar(P(34), P(18), P(46), P(18), P(1)),
                      Bar(P(34), P(23), P(42), P(23), P(1))});
    if (name == "skip")
        return Union(
            {Triangle(P(28), P(9), P(28), P(27), P(40), P(18)), Triangle(P(40), P(9), P(40), P(27), P(52), P(18))});
    // Clipping the ring to x 45 and beyond leaves only an arc on the right. The triangle's wide
    // side is at x 42, so the clip also keeps the arc clear of it.
    if (name == "voice")
        return Union({Box(P(28), P(14), P(34), P(22)), Triangle(P(32), P(18), P(42), P(8), P(42), P(28)),
                      Intersection(Ring(P(42), P(18), P(8), P(10) + P(1) / 2), Box(P(45), 0, P(80), P(36)))});
    // A name without an icon ends here with a box of no size; DrawButton still paints the face and
    // border.
    return Box(0, 0, 0, 0);
}

// The order matters: the border goes over the edge of the face, and the icon over both. The icon's
// coordinates count from the corner of the face, so one icon serves every cell.
void DrawButton(IKBg& picture, const KLibRect& face, const ButtonLook& look, const std::string& name) {
    FillArea(picture, face, look.face);
    OutlineArea(picture, face, kButtonBorder, look.border);
    PaintShape(picture, face, P(kButtonWidth), P(kButtonHeight), ButtonIcon(name), look.icon);
}

// The dot of the auto-play ring at each frame, clockwise from the top, in
// eighths from the cursor's centre.
constexpr std::int64_t kRingDots[8][2] = {{0, -80}, {57, -57}, {80, 0},  {57, 57},
                                          {0, 80},  {-57, 57}, {-80, 0}, {-57, -57}};
// How far the arrow has bobbed down at each frame.
constexpr std::int64_t kArrowDrop[4] = {0, 2, 4, 2};

// The frame number wraps at 4 for the arrow, 8 for the ring and 2 for the blinking mark, so a
// longer strip repeats the motion. The step from the last frame back to the first is even only
// when the frame count is a multiple of that period.
void DrawWaitCursorFrame(IKBg& picture, const WaitCursorStrip& strip, std::int32_t frame, const KLibRect& cell) {
    const std::int64_t size = P(kWaitCursorSize);
    const std::int64_t centre = size / 2;
    if (strip.look == WaitCursorLook::Arrow) {
        // This table holds whole pixels, unlike kRingDots, hence the P. Frame 2 drops by 4 pixels,
        // or 32 eighths, which takes the tip from y 19 to y 23.
        const std::int64_t drop = P(kArrowDrop[frame % 4]);
        PaintShape(picture, cell, size, size, Triangle(P(8), P(9) + drop, P(24), P(9) + drop, P(16), P(19) + drop),
                   0xFFF0F4FFu);
    } else if (strip.look == WaitCursorLook::Ring) {
        // The half-transparent ring is painted first so that the dot lies over it. The dot's
        // centre is 80 eighths, or 10 pixels, from the middle, halfway between the radii 9 and 11;
        // on the diagonals, 57 is 80 divided by the square root of 2, rounded.
        PaintShape(picture, cell, size, size, Ring(centre, centre, P(9), P(11)), 0x80FFFFFFu);
        PaintShape(picture, cell, size, size,
                   Disc(centre + kRingDots[frame % 8][0], centre + kRingDots[frame % 8][1], P(3)), 0xFFFFE070u);
    } else {
        // This mark stays in place and blinks by alpha alone: opaque on even frames, 0x60 of 0xFF
        // on odd ones.
        PaintShape(picture, cell, size, size, Triangle(P(23), P(22), P(23), P(30), P(30), P(26)),
                   frame % 2 == 0 ? 0xFFFFE070u : 0x60FFE070u);
    }
}

}  // namespace

std::vector<std::uint8_t> MakeTextFramePng() {
    ref_ptr<IKBg> picture = NewPicture(kScreenWidth, kScreenHeight, true);
    if (!picture) return {};
    PictureInfo info;
    // Outline and layer take the same rectangle here and below, so the visible guides show just
    // what the layers record.
    OutlineArea(*picture, ToRect(kTextWindowRect), 2, kGuideTextWindow);
    info.AddLayer("%textwin", ToRect(kTextWindowRect), "");
    OutlineArea(*picture, ToRect(kTextRect), 2, kGuideText);
    // Layer options are text, so the pitch is stored as decimal digits.
    info.AddLayer("%text", ToRect(kTextRect), std::to_string(kTextLinePitch));
    OutlineArea(*picture, ToRect(kNamePlateRect), 2, kGuideNamePlate);
    info.AddLayer("%namewin", ToRect(kNamePlateRect), "");
    OutlineArea(*picture, ToRect(kNameRect), 2, kGuideName);
    info.AddLayer("%name", ToRect(kNameRect), "");
    // The buttons share one layer name; the option and the order of the entries tell them apart.
    for (std::int32_t i = 0; i < kWindowButtonCount; ++i) {
        OutlineArea(*picture, ToRect(WindowButtonRect(i)), 2, kGuideButton);
        info.AddLayer("%menubtn", ToRect(WindowButtonRect(i)), kWindowButtonNames[i]);
    }
    return Finish(*picture, info);
}

std::vector<std::uint8_t> MakeFrameStripPng(const FrameStrip& strip) {
    ref_ptr<IKBg> picture = NewPicture(strip.cellWidth * 2, strip.cellHeight, true);
    if (!picture) return {};
    for (std::int32_t i = 0; i < 2; ++i) {
        const KLibRect cell = Cell(i, strip.cellWidth, strip.cellHeight);
        FillVerticalGradient(*picture, cell, strip.cells[i].top, strip.cells[i].bottom);
        OutlineArea(*picture, cell, strip.border, strip.cells[i].edge);
    }
    PictureInfo info;
    info.SetPattern(strip.cellWidth, strip.cellHeight, 2);
    return Finish(*picture, info);
}

std::vector<std::uint8_t> MakeWindowButtonsPng() {
    ref_ptr<IKBg> picture = NewPicture(kButtonCellWidth * kButtonStateCount, kButtonCellHeight, true);
    if (!picture) return {};
    PictureInfo info;
    info.SetPattern(kButtonCellWidth, kButtonCellHeight, kButtonStateCount);
    for (std::int32_t state = 0; state < kButtonStateCount; ++state) {
        // ButtonPartRect gives places in cell 0; adding this offset draws the same button in the
        // cell of this state.
        const std::int32_t left = state * kButtonCellWidth;
        for (std::int32_t i = 0; i < kWindowButtonCount; ++i)
            DrawButton(*picture, Shifted(ButtonPartRect(i), left), kButtonLooks[state], kWindowButtonNames[i]);
        info.AddLayer(kButtonStates[state], Cell(state, kButtonCellWidth, kButtonCellHeight),
                      kButtonStateOptions[state]);
    }
    // The parts are recorded once, in the coordinates of cell 0, because each state has the same
    // arrangement.
    for (std::int32_t i = 0; i < kWindowButtonCount; ++i)
        info.AddLayer("%parts", ToRect(ButtonPartRect(i)), kWindowButtonNames[i]);
    return Finish(*picture, info);
}

std::vector<std::uint8_t> MakeChoiceButtonPng() {
    ref_ptr<IKBg> picture = NewPicture(kChoiceCellWidth * kChoiceStateCount, kChoiceCellHeight, true);
    if (!picture) return {};
    PictureInfo info;
    info.SetPattern(kChoiceCellWidth, kChoiceCellHeight, kChoiceStateCount);
    for (std::int32_t state = 0; state < kChoiceStateCount; ++state) {
        const KLibRect cell = Cell(state, kChoiceCellWidth, kChoiceCellHeight);
        FillArea(*picture, cell, kChoiceLooks[state].face);
        OutlineArea(*picture, cell, kChoiceBorder, kChoiceLooks[state].border);
        info.AddLayer(kChoiceStates[state], cell, kChoiceStateOptions[state]);
    }
    // Both regions are added unshifted, so they are read against the first cell and hold for the
    // other states too.
    info.AddLayer("%text", ToRect(kChoiceTextRect), "");
    info.AddLayer("%zoom", ToRect(kChoiceZoomRect), "true");
    return Finish(*picture, info);
}

std::vector<std::uint8_t> MakeWaitCursorPng(const WaitCursorStrip& strip) {
    ref_ptr<IKBg> picture = NewPicture(kWaitCursorSize * strip.frames, kWaitCursorSize, true);
    if (!picture) return {};
    PictureInfo info;
    info.SetPattern(kWaitCursorSize, kWaitCursorSize, strip.frames);
    // strip.durations must hold an entry for each of strip.frames frames, as it is read here
    // without a check.
    for (std::int32_t frame = 0; frame < strip.frames; ++frame) {
        const KLibRect cell = Cell(frame, kWaitCursorSize, kWaitCursorSize);
        DrawWaitCursorFrame(*picture, strip, frame, cell);
        info.AddLayer("pat", cell, std::to_string(strip.durations[frame]));
    }
    return Finish(*picture, info);
}

}  // namespace sample_assets

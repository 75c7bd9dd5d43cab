/*
 * Builds the gallery's pictures and returns them as pairs of archive path and PNG bytes.
 * MakeGalleryFiles calls one builder per kind of picture; a builder paints a canvas, lists its
 * parts as layers in a PictureInfo and passes both to Finish. Button and frame strips hold six
 * looks side by side, in the order of kStateNames, and their inner parts are recorded once, in the
 * coordinates of the first cell. A picture that cannot be made keeps its entry, with empty bytes.
 * Shapes are measured in eighths of a pixel, areas and layers in whole pixels.
 */
#include "tools/sample_assets/sample_gallery_pictures.h"

#include <string>

#include "tools/sample_assets/sample_canvas.h"
#include "tools/sample_assets/sample_png.h"

namespace sample_assets {

namespace {

// Shapes are drawn in eighths of a pixel.
constexpr std::int64_t P(std::int64_t pixels) { return pixels * 8; }

constexpr std::int32_t kStates = 6;
// The order is a contract: kLooks is indexed the same way, and FramePicture tests for 2 and 3 as
// the focused looks and for 4 and 5 as the disabled ones.
constexpr const char* kStateNames[kStates] = {"off", "on", "off focus", "on focus", "off disable", "on disable"};
// Faces of the six looks of the gallery's buttons.
constexpr ButtonLook kLooks[kStates] = {
    {0xC0283040u, 0xFF8090B0u, 0xFFC0C8D8u}, {0xC04068A8u, 0xFFF0F4FFu, 0xFFFFFFFFu},
    {0xC0305080u, 0xFFC0D0F0u, 0xFFFFFFFFu}, {0xC05080C0u, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {0xC0202428u, 0xFF404448u, 0xFF606468u}, {0xC0283038u, 0xFF505458u, 0xFF707478u},
};

KLibRect ToRect(const LayoutRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Accepts a null picture, so builders need to guard only their own drawing. The info is stored
// before encoding, and a failed store also gives empty bytes under the file's name.
GeneratedFile Finish(const char* file, const ref_ptr<IKBg>& picture, PictureInfo& info) {
    if (!picture || !info.StoreIn(*picture)) return {file, {}};
    return {file, EncodePng(*picture)};
}

// The info tree stays empty here: a flat picture has no parts to place.
GeneratedFile FlatPicture(const char* file, std::int32_t width, std::int32_t height, std::uint32_t colour) {
    ref_ptr<IKBg> picture = NewPicture(width, height, false);
    if (picture) FillArea(*picture, KLibRect{0, 0, width, height}, colour);
    PictureInfo info;
    return Finish(file, picture, info);
}

GeneratedFile LayoutPicture() {
    // The window is 1800 by 1000 pixels, so the canvas with its two looks is 3600 by 1000.
    const std::int32_t w = kGalleryWindow.Width();
    const std::int32_t h = kGalleryWindow.Height();
    ref_ptr<IKBg> picture = NewPicture(2 * w, h, true);
    PictureInfo info;
    if (!picture) return {"parts/memory/memory.png", {}};
    for (std::int32_t cell = 0; cell < 2; ++cell) {
        const KLibRect area{cell * w, 0, (cell + 1) * w, h};
        FillArea(*picture, area, kGalleryWindowColours[cell]);
        OutlineArea(*picture, area, 4, 0xFFE0D8C8u);
    }
    // The pattern describes the two cells of the canvas, but the layers below are not cell
    // positions. They share the coordinates of kGalleryWindow, whose corner is at (60, 40): the
    // close button, for one, ends at x 1830, beyond the 1800 pixels of a cell.
    info.SetPattern(w, h, 2);
    info.AddLayer("win", ToRect(kGalleryWindow), "");
    // Entries of one name carry no option to tell them apart, so their order is the tab's index.
    // Keep the loop ascending and add all four kinds for each tab, or the marks and percentages no
    // longer match their tabs.
    for (std::int32_t i = 0; i < kGalleryTabs; ++i) {
        info.AddLayer("%btn_common", ToRect(GalleryTabRect(i)), "");
        info.AddLayer("%percent", ToRect(GalleryPercentRect(i)), "");
        info.AddLayer("%comp_mark", ToRect(GalleryMarkRect(i)), "");
        info.AddLayer("%comp_mark2", ToRect(GalleryMark2Rect(i)), "");
    }
    info.AddLayer("%btn_close", ToRect(kGalleryCloseRect), "");
    info.AddLayer("%margin", ToRect(kGalleryMargin), "");
    info.AddLayer("%scrollarea", ToRect(kGalleryScrollArea), "");
    info.AddLayer("%list", ToRect(kGalleryListArea), "");
    for (std::int32_t i = 0; i < kGalleryMusicButtons; ++i)
        info.AddLayer("%btn_bgm", ToRect(GalleryMusicButtonRect(i)), kGalleryMusicButtonNames[i]);
    info.AddLayer("%bgm_title", ToRect(kGalleryMusicTitle), "");
    return Finish("parts/memory/memory.png", picture, info);
}

using IconOf = Shape (*)(std::int32_t part, std::int32_t width, std::int32_t height);

// A strip of six looks, each holding `parts` parts side by side; the parts
// are "%parts" entries named by `names` (none when null).
GeneratedFile ButtonStrip(const char* file, std::int32_t parts, const char* const* names, std::int32_t width,
                          std::int32_t height, IconOf icon, std::uint32_t faceTint) {
    // A cell holds all the parts in one look. For the tabs that is 4 × 180 = 720 pixels, so the
    // strip is 4320 wide, and part 1 of state 2 starts at 1440 + 180 = 1620.
    const std::int32_t cellWidth = parts * width;
    ref_ptr<IKBg> picture = NewPicture(cellWidth * kStates, height, true);
    PictureInfo info;
    if (!picture) return {file, {}};
    info.SetPattern(cellWidth, height, kStates);
    for (std::int32_t state = 0; state < kStates; ++state) {
        const std::int32_t left = state * cellWidth;
        const ButtonLook& look = kLooks[state];
        for (std::int32_t part = 0; part < parts; ++part) {
            const KLibRect area{left + part * width, 0, left + (part + 1) * width, height};
            // A tint replaces the colour but keeps the look's alpha: 0xC0283040 with tint
            // 0x00806020 gives 0xC0806020. The faces in kLooks all have alpha 0xC0, so tinted
            // states differ only in border and icon. Zero means no tint, so black cannot be asked
            // for.
            FillArea(*picture, area, faceTint ? (look.face & 0xFF000000u) | (faceTint & 0x00FFFFFFu) : look.face);
            OutlineArea(*picture, area, 2, look.border);
            // The icon function receives its size in pixels but must return a shape in eighths,
            // measured from the corner of this part.
            PaintShape(*picture, area, P(width), P(height), icon(part, width, height), look.icon);
        }
        info.AddLayer(kStateNames[state], KLibRect{left, 0, left + cellWidth, height}, "");
    }
    if (names)
        for (std::int32_t part = 0; part < parts; ++part)
            info.AddLayer("%parts", KLibRect{part * width, 0, (part + 1) * width, height}, names[part]);
    return Finish(file, picture, info);
}

// The case numbers follow kGalleryMusicButtonNames: prev, play, stop, next. The size is ignored
// and the coordinates are centred for a 64-pixel button, so a change of kGalleryMusicButtonSize
// needs new coordinates here.
Shape MusicIcon(std::int32_t part, std::int32_t, std::int32_t) {
    switch (part) {
    case 0:
        return Union({Triangle(P(44), P(18), P(44), P(46), P(24), P(32)), Box(P(18), P(18), P(22), P(46))});
    case 1:
        return Triangle(P(24), P(16), P(24), P(48), P(46), P(32));
    case 2:
        return Box(P(20), P(20), P(44), P(44));
    default:
        return Union({Triangle(P(20), P(18), P(20), P(46), P(40), P(32)), Box(P(42), P(18), P(46), P(46))});
    }
}

// The strokes cross at (35, 30), the centre of the 70 × 60 close button; the arguments are
// ignored, so another size would put the cross off centre.
Shape CloseIcon(std::int32_t, std::int32_t, std::int32_t) {
    return Union({Bar(P(22), P(16), P(48), P(44), P(3)), Bar(P(48), P(16), P(22), P(44), P(3))});
}

// The tab's letter-like mark: a disc for a CG look, a ring around it.
Shape TabIcon(std::int32_t part, std::int32_t width, std::int32_t height) {
    // The disc's place tells the characters apart: x 30, 60, 90 and 120 for parts 0 to 3. The bar
    // stays at x 120 to 160 on the 180-pixel tab, so the last disc runs into it.
    const std::int64_t cx = P(30 + part * 30);
    return Union({Disc(cx, P(height / 2), P(12)), Box(P(width - 60), P(26), P(width - 20), P(34))});
}

// One overlay per character, a glow in its own colour.
GeneratedFile OverlayPicture(const char* file, std::uint32_t baseColour) {
    const std::int32_t w = kGalleryTabWidth;
    const std::int32_t h = kGalleryTabHeight;
    ref_ptr<IKBg> picture = NewPicture(w * kGalleryCharacters, h, true);
    PictureInfo info;
    if (!picture) return {file, {}};
    for (std::int32_t i = 0; i < kGalleryCharacters; ++i) {
        const KLibRect area{i * w, 0, (i + 1) * w, h};
        FillArea(*picture, area, baseColour + static_cast<std::uint32_t>(i) * 0x00300000u);
        // The areas have the size and order of the parts in one cell of the tab strips, so a name
        // finds the same place in both. There is only one look, hence no state layers and no
        // pattern.
        info.AddLayer("%parts", area, kGalleryCharacterNames[i]);
    }
    return Finish(file, picture, info);
}

// Seven-segment digits 0 to 9, one per cell.
GeneratedFile DigitPicture() {
    constexpr std::uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const std::int32_t w = kGalleryDigitWidth;
    const std::int32_t h = kGalleryDigitHeight;
    ref_ptr<IKBg> picture = NewPicture(w * 10, h, true);
    PictureInfo info;
    if (!picture) return {"parts/memory/digit.png", {}};
    info.SetPattern(w, h, 10);
    // The bars' end points within the 25 × 36 cell: 5 pixels in from either side, 4 from top and
    // bottom, with the middle bar at half height.
    const std::int64_t l = P(5), r = P(20), t = P(4), m = P(18), b = P(32), thick = P(2);
    const Shape segments[7] = {Bar(l, t, r, t, thick), Bar(r, t, r, m, thick), Bar(r, m, r, b, thick),
                               Bar(l, b, r, b, thick), Bar(l, m, l, b, thick), Bar(l, t, l, m, thick),
                               Bar(l, m, r, m, thick)};
    // The digit is also the cell index, so a reader can pick the cell by value. Bit s of the
    // digit's entry lights segments[s], which ties the order of that array to the table.
    for (std::int32_t digit = 0; digit < 10; ++digit) {
        std::vector<Shape> lit;
        for (std::int32_t s = 0; s < 7; ++s)
            if (kSegments[digit] & (1u << s)) lit.push_back(segments[s]);
        PaintShape(*picture, KLibRect{digit * w, 0, (digit + 1) * w, h}, P(w), P(h), Union(lit), kGalleryDigitColour);
    }
    return Finish("parts/memory/digit.png", picture, info);
}

// A single picture without pattern or layers. When the canvas is null the painting is skipped and
// Finish returns the empty entry.
GeneratedFile MarkPicture() {
    ref_ptr<IKBg> picture = NewPicture(80, 80, true);
    PictureInfo info;
    if (picture)
        PaintShape(*picture, KLibRect{0, 0, 80, 80}, P(80), P(80),
                   Union({Ring(P(40), P(40), P(28), P(36)), Triangle(P(40), P(8), P(30), P(40), P(50), P(40))}),
                   0xFFF8E060u);
    return Finish("parts/memory/comp_mark.png", picture, info);
}

// One small disc per tab, in the tab's own colour.
GeneratedFile Mark2Picture() {
    constexpr std::int32_t kSize = 40;
    ref_ptr<IKBg> picture = NewPicture(kSize * kGalleryTabs, kSize, true);
    PictureInfo info;
    if (!picture) return {"parts/memory/comp_mark2.png", {}};
    info.SetPattern(kSize, kSize, kGalleryTabs);
    // Each tab adds 0x18 to the red byte, from 0x40 for tab 0 to 0xE8 for tab 7. A ninth tab would
    // reach 0x100 and carry into the alpha byte, so more tabs need a smaller step.
    for (std::int32_t i = 0; i < kGalleryTabs; ++i)
        PaintShape(*picture, KLibRect{i * kSize, 0, (i + 1) * kSize, kSize}, P(kSize), P(kSize),
                   Disc(P(20), P(20), P(16)), 0xFF4080F0u + static_cast<std::uint32_t>(i) * 0x00180000u);
    return Finish("parts/memory/comp_mark2.png", picture, info);
}

// A thumbnail frame: six looks of a border around the open "%thumb" place.
GeneratedFile FramePicture(const char* file, std::uint32_t colour) {
    const std::int32_t w = kGalleryItemWidth;
    const std::int32_t h = kGalleryItemHeight;
    ref_ptr<IKBg> picture = NewPicture(w * kStates, h, true);
    PictureInfo info;
    if (!picture) return {file, {}};
    info.SetPattern(w, h, kStates);
    for (std::int32_t state = 0; state < kStates; ++state) {
        const KLibRect area{state * w, 0, (state + 1) * w, h};
        // The border is as thick as the thumbnail's inset, 16 pixels. In the 256 × 158 frame this
        // leaves 224 × 126, just the size of a thumbnail, so the item size, kGalleryThumbRect and
        // the thumbnail size must change together.
        const std::int32_t thickness = kGalleryThumbRect.left;
        // Disabled looks turn grey whatever colour was passed, so the plain and the complete frame
        // look alike there.
        OutlineArea(*picture, area, thickness, state >= 4 ? 0xFF606060u : colour);
        // Painted after the border, so focus shows as a white rim on the outer 4 of its 16 pixels.
        if (state == 2 || state == 3) OutlineArea(*picture, area, 4, 0xFFFFFFFFu);
        info.AddLayer(kStateNames[state], area, "");
    }
    info.AddLayer("%thumb", ToRect(kGalleryThumbRect), "");
    return Finish(file, picture, info);
}

GeneratedFile PlaceholderPicture() {
    ref_ptr<IKBg> picture = NewPicture(kGalleryThumbWidth, kGalleryThumbHeight, false);
    PictureInfo info;
    if (picture) {
        FillArea(*picture, KLibRect{0, 0, kGalleryThumbWidth, kGalleryThumbHeight}, kGalleryPlaceholderColour);
        // The ring's centre (112, 63) is the middle of the 224 × 126 picture; it is written as
        // numbers and does not follow the size constants.
        PaintShape(*picture, KLibRect{0, 0, kGalleryThumbWidth, kGalleryThumbHeight}, P(kGalleryThumbWidth),
                   P(kGalleryThumbHeight), Ring(P(112), P(63), P(24), P(32)), 0xFF909098u);
    }
    return Finish("parts/memory/dmy_thumb.png", picture, info);
}

}  // namespace

std::vector<GeneratedFile> MakeGalleryFiles() {
    std::vector<GeneratedFile> files;
    files.push_back(FlatPicture("bg/b.png", kScreenWidth, kScreenHeight, kGalleryBackgroundColour));
    files.push_back(FlatPicture("bg/w.png", kScreenWidth, kScreenHeight, kGalleryWhiteColour));
    files.push_back(LayoutPicture());
    // The close button is one part without a name, so its strip gets state layers but no "%parts"
    // entries.
    files.push_back(ButtonStrip("parts/memory/btn_close.png", 1, nullptr, kGalleryCloseRect.Width(),
                                kGalleryCloseRect.Height(), &CloseIcon, 0));
    files.push_back(ButtonStrip("parts/memory/btn_bgm.png", kGalleryMusicButtons, kGalleryMusicButtonNames,
                                kGalleryMusicButtonSize, kGalleryMusicButtonSize, &MusicIcon, 0));
    files.push_back(ButtonStrip("parts/memory/btn_memories.png", kGalleryCharacters, kGalleryCharacterNames,
                                kGalleryTabWidth, kGalleryTabHeight, &TabIcon, 0));
    // The same strip as the one before except for the tint, so both have equal layers and can
    // stand in for each other.
    files.push_back(ButtonStrip("parts/memory/btn_memories_full.png", kGalleryCharacters, kGalleryCharacterNames,
                                kGalleryTabWidth, kGalleryTabHeight, &TabIcon, 0x00806020u));
    files.push_back(OverlayPicture("parts/memory/btn_memories2.png", 0x80204080u));
    files.push_back(OverlayPicture("parts/memory/btn_memories_full2.png", 0x80C08020u));
    files.push_back(DigitPicture());
    files.push_back(MarkPicture());
    files.push_back(Mark2Picture());
    files.push_back(FramePicture("parts/memory/thumb.png", kGalleryFrameColour));
    files.push_back(FramePicture("parts/memory/thumb_full.png", kGalleryFullFrameColour));
    files.push_back(PlaceholderPicture());
    // These files and the thumbnails below keep the bare names of their tables, with no folder in
    // front. The thumbnails have the size of the placeholder and of the opening in the frames, so
    // each of them fits there unscaled.
    for (const SampleBackground& variation : kEvGallery) files.push_back({variation.file, MakeBackgroundPng(variation)});
    for (const GalleryThumbnail& thumbnail : kGalleryThumbnails)
        files.push_back(FlatPicture(thumbnail.file, kGalleryThumbWidth, kGalleryThumbHeight, thumbnail.colour));
    return files;
}

}  // namespace sample_assets

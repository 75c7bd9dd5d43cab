/*
 * Draws the pictures of the save and load screens and returns them as a list of named files in
 * memory. The PNG pictures drawn here take one path: NewPicture makes the canvas, helpers paint
 * it, a PictureInfo collects the pattern and layer rectangles, and Finish stores that tree before
 * encoding. The two JPEG backgrounds go another way, since they carry no info tree. Button
 * pictures share the six looks in kStateNames and kLooks, read by the same index. A picture that
 * fails comes back as an empty byte vector, which then becomes that file's contents in the list.
 */
#include "tools/sample_assets/sample_save_pictures.h"

#include <cstring>
#include <string>

#include "data/mem_stream.h"
#include "image/bg.h"
#include "image/bg_codec.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "tools/sample_assets/sample_canvas.h"
#include "tools/sample_assets/sample_list_pictures.h"
#include "tools/sample_assets/sample_png.h"

namespace sample_assets {

namespace {

// Shapes are drawn in eighths of a pixel.
constexpr std::int64_t P(std::int64_t pixels) { return pixels * 8; }

// The number of cells in a button picture. kStateNames and kLooks need an entry for each and must
// keep the same order, since both are indexed by the state.
constexpr std::int32_t kStates = 6;
// Even indices are the off looks and odd ones the on looks; StarIcon relies on this when it tests
// state % 2.
constexpr const char* kStateNames[kStates] = {"off", "on", "off focus", "on focus", "off disable", "on disable"};
// Entry 1, the "on" look, also lends its icon colour to the tab words in the list background.
constexpr ButtonLook kLooks[kStates] = {
    {0xD0203048u, 0xFF8090B0u, 0xFFC0C8D8u}, {0xE04068A8u, 0xFFF0F4FFu, 0xFFFFFFFFu},
    {0xD8305080u, 0xFFC0D0F0u, 0xFFFFFFFFu}, {0xE85080C0u, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {0xC0202428u, 0xFF404448u, 0xFF606468u}, {0xC0283038u, 0xFF505458u, 0xFF707478u},
};

KLibRect ToRect(const LayoutRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The tree has to be stored before EncodePng runs, because the saver writes the "info" entry the
// picture holds at that moment. A null picture or a tree that cannot be stored gives no bytes.
std::vector<std::uint8_t> Finish(const ref_ptr<IKBg>& picture, PictureInfo& info) {
    if (!picture || !info.StoreIn(*picture)) return {};
    return EncodePng(*picture);
}

using IconOf = Shape (*)(std::int32_t part, std::int32_t state);

// The words a part says, and where on it: Shift-JIS, over the part's
// rectangle less `rightMargin` pixels at its right.
struct PartWords {
    // When set, it must point to at least as many strings as the strip has parts: ButtonStrip
    // indexes it by part without a bound.
    const char* const* words = nullptr;  // one per part; none when null
    std::int32_t size = 0;
    // kSortLabels takes 48 off a 160-pixel part, so its words end at x 112, clear of the triangle
    // that begins at 120.
    std::int32_t rightMargin = 0;
};

// Six looks side by side, each holding `parts` parts of width × height; the
// parts are "%parts" entries named by `names` (none when null), each with
// its icon and its words in the look's icon colour.
std::vector<std::uint8_t> ButtonStrip(std::int32_t parts, const char* const* names, std::int32_t width,
                                      std::int32_t height, IconOf icon, std::uint32_t tint = 0,
                                      const PartWords& words = {}) {
    // A cell is one whole look with all its parts, so a part starts at state * cellWidth + part *
    // width. In the sort strip, 7 parts of 160 make a cell of 1120 and a picture of 6720; part 3
    // of state 2 starts at 2240 + 480 = 2720.
    const std::int32_t cellWidth = parts * width;
    ref_ptr<IKBg> picture = NewPicture(cellWidth * kStates, height, true);
    PictureInfo info;
    if (!picture) return {};
    info.SetPattern(cellWidth, height, kStates);
    for (std::int32_t state = 0; state < kStates; ++state) {
        const std::int32_t left = state * cellWidth;
        const ButtonLook& look = kLooks[state];
        for (std::int32_t part = 0; part < parts; ++part) {
            const KLibRect area{left + part * width, 0, left + (part + 1) * width, height};
            // The tint is added to the colour bits while the look keeps its own alpha: 0xD0203048
            // with 0x00306030 gives 0xD0509078. The sum is not clamped per channel, so a tint must
            // be small enough that no channel passes 0xFF and carries into the next;
            // kSaveNewSlotTint reaches at most 0xC0 + 0x30 = 0xF0.
            FillArea(*picture, area, tint ? (look.face & 0xFF000000u) | ((look.face + tint) & 0x00FFFFFFu) : look.face);
            OutlineArea(*picture, area, 2, look.border);
            // The icon's points are relative to the part's own corner, so one shape serves every
            // cell, but its fixed coordinates fit only the part size it was laid out for.
            PaintShape(*picture, area, P(width), P(height), icon(part, state), look.icon);
            if (!words.words) continue;
            const KLibRect wordArea{area.left, area.top, area.right - words.rightMargin, area.bottom};
            // One label that cannot be painted drops the whole picture, so no strip comes out with
            // a word missing.
            if (!PaintLabel(*picture, wordArea, words.words[part], words.size, look.icon)) return {};
        }
        info.AddLayer(kStateNames[state], KLibRect{left, 0, left + cellWidth, height}, "");
    }
    // Part rectangles are measured on cell 0 alone; in another look a part lies at the same offset
    // from that look's left edge. They share one layer name, so their index follows the order of
    // `names`, and the name itself goes in as the option text: index 2 of the sort strip spans x
    // 320 to 480 and says "update".
    if (names)
        for (std::int32_t part = 0; part < parts; ++part)
            info.AddLayer("%parts", KLibRect{part * width, 0, (part + 1) * width, height}, names[part]);
    return Finish(picture, info);
}

// Laid out for the 80 x 60 close button: both bars cross at its middle, (40, 30).
Shape CrossIcon(std::int32_t, std::int32_t) {
    return Union({Bar(P(30), P(16), P(50), P(44), P(3)), Bar(P(50), P(16), P(30), P(44), P(3))});
}

// The same cross for the 50 x 50 delete button, with its middle at (25, 25).
Shape SmallCrossIcon(std::int32_t, std::int32_t) {
    return Union({Bar(P(15), P(15), P(35), P(35), P(3)), Bar(P(35), P(15), P(15), P(35), P(3))});
}

// Sort keys say their key in words at the left; the triangle at the right
// gives the direction (down for the reversed parts).
Shape SortIcon(std::int32_t part, std::int32_t) {
    // Depends on the order of kSortParts, where 1, 3 and 5 are the "_r" keys. Part 6, "default",
    // has no reversed partner and takes the upward triangle.
    if (part % 2 == 1 && part < 6) return Triangle(P(120), P(18), P(140), P(18), P(130), P(32));
    return Triangle(P(120), P(32), P(140), P(32), P(130), P(18));
}

// The tabs are their words alone.
Shape TabIcon(std::int32_t, std::int32_t) { return Box(0, 0, 0, 0); }

// Two overlapping triangles, one pointing up and one down, in a 36 x 36 space. For even states the
// intersection keeps only what lies at y 0 to 14 and 26 to 36, so the band between is left out and
// the on and off looks differ in shape as well as colour.
Shape StarIcon(std::int32_t, std::int32_t state) {
    const Shape star = Union({Triangle(P(18), P(3), P(6), P(30), P(30), P(30)),
                              Triangle(P(3), P(13), P(33), P(13), P(18), P(26))});
    // Off looks show only the star's outline.
    if (state % 2 == 0) return Intersection(star, Union({Box(0, 0, P(36), P(14)), Box(0, P(26), P(36), P(36))}));
    return star;
}

// Centred on (500, 65), the middle of a 1000 x 130 item; a change of the item's size needs new
// points here.
Shape PlusIcon(std::int32_t, std::int32_t) {
    return Union({Bar(P(480), P(65), P(520), P(65), P(6)), Bar(P(500), P(45), P(500), P(85), P(6))});
}

Shape RenameIcon(std::int32_t, std::int32_t) { return Bar(P(60), P(40), P(140), P(20), P(4)); }
// Laid out for the 200 x 60 panel buttons, crossing at (100, 30).
Shape DeleteIcon(std::int32_t, std::int32_t) {
    return Union({Bar(P(80), P(16), P(120), P(44), P(3)), Bar(P(120), P(16), P(80), P(44), P(3))});
}
Shape OpenIcon(std::int32_t, std::int32_t) { return Triangle(P(85), P(14), P(85), P(46), P(120), P(30)); }

// Paints nothing: the picture serves only as the carrier of the layer rectangles, which are in
// screen coordinates because the canvas has the screen's size.
std::vector<std::uint8_t> LayoutPng() {
    ref_ptr<IKBg> picture = NewPicture(kScreenWidth, kScreenHeight, true);
    if (!picture) return {};
    PictureInfo info;
    info.AddLayer("%title", ToRect(kSaveTitle), "");
    info.AddLayer("%bt_close", ToRect(kSaveClose), "");
    info.AddLayer("%diskusage", ToRect(kSaveDiskUsage), "");
    // Layers of the same name take successive indices, so the loop's order numbers the buttons:
    // left edges 60, 240, 420 and 600 become indices 0 to 3.
    for (std::int32_t i = 0; i < kSaveSortButtons; ++i) info.AddLayer("%btn_sort", ToRect(SaveSortRect(i)), "");
    info.AddLayer("%list_bg", ToRect(kSaveListBackground), "");
    for (std::int32_t i = 0; i < 3; ++i) info.AddLayer("%list_tab", ToRect(SaveTabRect(i)), "");
    info.AddLayer("%margin", ToRect(kSaveMargin), "");
    info.AddLayer("%scrollarea", ToRect(kSaveScrollArea), "");
    info.AddLayer("%list", ToRect(kSaveListArea), "");
    info.AddLayer("%btn_up", ToRect(kSaveButtonUp), "");
    info.AddLayer("%btn_down", ToRect(kSaveButtonDown), "");
    info.AddLayer("%scr_base", ToRect(kSaveScrollBase), "");
    // Shares the base's rectangle, so the two layers stay equal when kSaveScrollBase changes.
    info.AddLayer("%scr_area", ToRect(kSaveScrollBase), "");
    info.AddLayer("%inf_thumb", ToRect(kSaveInfoThumb), "");
    for (const LayoutRect& text : kSaveInfoText) info.AddLayer("%inf_text", ToRect(text), "");
    info.AddLayer("%inf_btn_ren", ToRect(kSaveInfoRename), "");
    info.AddLayer("%inf_btn_del", ToRect(kSaveInfoDelete), "");
    info.AddLayer("%inf_btn_open", ToRect(kSaveInfoOpen), "");
    return Finish(picture, info);
}

// Makes its canvas and saver through the interface manager and writes to a memory stream, as
// EncodePng produces only PNG. Each step is checked, and any failure returns no bytes.
std::vector<std::uint8_t> BackgroundJpeg(std::uint32_t field, std::uint32_t marker) {
    IKInterfaceMng* mng = GetInterfaceMng();
    ref_ptr<IKBg> picture;
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibBg, picture.GetOutAddress())) || !picture.IsValid()) return {};
    if (FAILED(picture->Create(kScreenWidth, kScreenHeight, false, false))) return {};
    FillArea(*picture, KLibRect{0, 0, kScreenWidth, kScreenHeight}, field);
    // Painted after the field, which covers the whole screen and would otherwise hide the marker.
    FillArea(*picture, ToRect(kSaveScreenMarker), marker);
    ref_ptr<IKBgSaver> saver;
    if (FAILED(mng->CreateInstance(CLSID_KLibJPEGSaver, saver.GetOutAddress())) || !saver.IsValid()) return {};
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    // JPEG loses colour detail; full quality and 4:4:4 sampling keep the flat field and the small
    // marker close to their defined colours.
    if (FAILED(saver->Save(stream.Get(), picture.Get(), "<jpeg quality=100 sample=444>"))) return {};
    std::vector<std::uint8_t> bytes(stream->GetSize());
    // The copy has to start at the stream's first byte. A read shorter than the stream's size
    // counts as a failure, so a cut-off file is never returned.
    stream->Seek(0);
    if (stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size()) return {};
    return bytes;
}

// One colour over the whole picture. The layer is added only when both its name and its rectangle
// are given; with either missing the info tree gets no layer.
std::vector<std::uint8_t> FlatPng(std::int32_t width, std::int32_t height, std::uint32_t colour,
                                  const char* layer = nullptr, const LayoutRect* rect = nullptr) {
    ref_ptr<IKBg> picture = NewPicture(width, height, true);
    if (!picture) return {};
    FillArea(*picture, KLibRect{0, 0, width, height}, colour);
    PictureInfo info;
    if (layer && rect) info.AddLayer(layer, ToRect(*rect), "");
    return Finish(picture, info);
}

// A bar and a disc stand in place of lettering, and the colour passed in tells the two screens
// apart. The canvas follows kSaveTitle, 400 x 80, but the shape's points are fixed for that size.
std::vector<std::uint8_t> TitleWordPng(std::uint32_t colour) {
    const std::int32_t w = kSaveTitle.right - kSaveTitle.left;
    const std::int32_t h = kSaveTitle.bottom - kSaveTitle.top;
    ref_ptr<IKBg> picture = NewPicture(w, h, true);
    if (!picture) return {};
    PaintShape(*picture, KLibRect{0, 0, w, h}, P(w), P(h),
               Union({Bar(P(20), P(40), P(380), P(40), P(12)), Disc(P(40), P(40), P(24))}), colour);
    PictureInfo info;
    return Finish(picture, info);
}

// The list background: three cells (normal, quick, automatic) of the
// background's size, each its own shade.
constexpr const char* kSortParts[] = {"favorite", "favorite_r", "update", "update_r", "name", "name_r", "default"};
// By the rating's stars, by the time saved, by the save's name, as the
// screen first lists them.
constexpr const char* kSortWords[] = {"評価", "評価", "日付", "日付", "名前", "名前", "標準"};
// The order here, in kTabWords, in SaveTabRect and in the background's cells is the same, since
// one index reads them all.
constexpr const char* kTabParts[] = {"normal", "quick", "auto"};
constexpr const char* kTabWords[] = {"通常", "クイック", "オート"};
// The sort words end before the direction's triangle.
constexpr PartWords kSortLabels{kSortWords, 24, 48};
constexpr PartWords kTabLabels{kTabWords, 26, 0};

// Draws one cell for each tab that can be the shown one: the list's box, and above it that tab in
// its own place. Screen rectangles are turned into cell coordinates by subtracting the
// background's corner, (40, 130). The cells are 1100 x 810, so the picture is 3300 wide.
std::vector<std::uint8_t> ListBackgroundPng() {
    const std::int32_t w = kSaveListBackground.right - kSaveListBackground.left;
    const std::int32_t h = kSaveListBackground.bottom - kSaveListBackground.top;
    // 180 - 130 = 50, the height of a tab, so the box starts exactly where the tab ends.
    const std::int32_t boxTop = kSaveListBoxTop - kSaveListBackground.top;
    constexpr std::uint32_t kShades[3] = {0xC0182838u, 0xC0183828u, 0xC0382818u};
    constexpr std::uint32_t kBorder = 0xFFB0B8C8u;
    ref_ptr<IKBg> picture = NewPicture(3 * w, h, true);
    if (!picture) return {};
    PictureInfo info;
    info.SetPattern(w, h, 3);
    for (std::int32_t cell = 0; cell < 3; ++cell) {
        const KLibRect box{cell * w, boxTop, (cell + 1) * w, h};
        FillArea(*picture, box, kShades[cell]);
        OutlineArea(*picture, box, 3, kBorder);
        const LayoutRect place = SaveTabRect(cell);
        // The tab moves along with its cell: cell 1 starts at 1100 and its tab at 1100 + 280 - 40
        // = 1340.
        const std::int32_t left = cell * w + place.left - kSaveListBackground.left;
        const KLibRect tab{left, place.top - kSaveListBackground.top, left + kSaveTabWidth,
                           place.bottom - kSaveListBackground.top};
        FillArea(*picture, tab, kShades[cell]);
        OutlineArea(*picture, tab, 3, kBorder);
        // The tab opens into the box below it.
        FillArea(*picture, KLibRect{tab.left + 3, boxTop, tab.right - 3, boxTop + 3}, kShades[cell]);
        // The words match those on the "btn_tab" strip's parts in text and size, and use the "on"
        // look's colour because this is the selected tab.
        if (!PaintLabel(*picture, tab, kTabWords[cell], kTabLabels.size, kLooks[1].icon)) return {};
    }
    return Finish(picture, info);
}

// The item: six looks of the frame; the layers name the fields, the
// thumbnail, the stars, the delete button and the "new" mark.
std::vector<std::uint8_t> ItemPng(bool newSlot) {
    // The new-save slot shares the item's size and six looks but has no fields to place, so a
    // one-part strip with a tint and a plus is enough.
    if (newSlot) return ButtonStrip(1, nullptr, kSaveItemWidth, kSaveItemHeight, PlusIcon, kSaveNewSlotTint);
    ref_ptr<IKBg> picture = NewPicture(kSaveItemWidth * kStates, kSaveItemHeight, true);
    if (!picture) return {};
    PictureInfo info;
    info.SetPattern(kSaveItemWidth, kSaveItemHeight, kStates);
    for (std::int32_t state = 0; state < kStates; ++state) {
        const std::int32_t left = state * kSaveItemWidth;
        const KLibRect area{left, 0, left + kSaveItemWidth, kSaveItemHeight};
        FillArea(*picture, area, kLooks[state].face);
        OutlineArea(*picture, area, 2, kLooks[state].border);
        info.AddLayer(kStateNames[state], area, "");
    }
    // The field layers are measured on cell 0. The three share the name "%inf" and are told apart
    // by their option text, which holds a field's name and a number joined by a colon.
    info.AddLayer("%inf", ToRect(kSaveItemDate), "date:14");
    info.AddLayer("%inf", ToRect(kSaveItemChapter), "chapter:18");
    info.AddLayer("%inf", ToRect(kSaveItemName), "name:14");
    info.AddLayer("%thumb", ToRect(kSaveItemThumb), "");
    // The index is the star's position from the left: star 0 starts at x 640 and star 4 at 800,
    // ending at 836, before the "new" mark at 860.
    for (std::int32_t i = 0; i < 5; ++i) info.AddLayer("%star", ToRect(SaveStarRect(i)), "");
    info.AddLayer("%del", ToRect(kSaveItemDelete), "");
    info.AddLayer("%new", ToRect(kSaveItemNew), "");
    return Finish(picture, info);
}

// Sized from the item's "%new" rectangle, 60 x 36, so the mark fills the place reserved for it.
std::vector<std::uint8_t> NewMarkPng() {
    const std::int32_t w = kSaveItemNew.right - kSaveItemNew.left;
    const std::int32_t h = kSaveItemNew.bottom - kSaveItemNew.top;
    ref_ptr<IKBg> picture = NewPicture(w, h, true);
    if (!picture) return {};
    FillArea(*picture, KLibRect{0, 0, w, h}, kSaveNewMarkColour);
    OutlineArea(*picture, KLibRect{0, 0, w, h}, 2, 0xFFFFFFFFu);
    PictureInfo info;
    return Finish(picture, info);
}


}  // namespace

// Builds the files in two steps: four pictures made for both folders, then the remaining parts,
// which are written once under "parts/load/". A picture that could not be made still has its
// entry, with empty contents.
std::vector<GeneratedFile> MakeSaveScreenFiles() {
    const std::int32_t thumbW = kSaveInfoThumb.right - kSaveInfoThumb.left;
    const std::int32_t thumbH = kSaveInfoThumb.bottom - kSaveInfoThumb.top;
    // The thumbnail's rectangle moved to its own corner, (0, 0) to (480, 270), because the
    // button's layer is measured on the button and not on the screen.
    const LayoutRect wholeThumb{0, 0, thumbW, thumbH};
    std::vector<GeneratedFile> files;
    for (const char* folder : {"parts/save/", "parts/load/"}) {
        // Compares the text, not the pointers; only the colours of the background and the title
        // depend on it.
        const bool save = std::strcmp(folder, "parts/save/") == 0;
        const std::string f = folder;
        files.push_back({f + "screen.png", LayoutPng()});
        files.push_back({f + "screen.jpg", BackgroundJpeg(save ? kSaveScreenField : kLoadScreenField,
                                                          save ? kSaveScreenMarkerColour : kLoadScreenMarkerColour)});
        files.push_back({f + "title_word.png", TitleWordPng(save ? kSaveTitleColour : kLoadTitleColour)});
        files.push_back({f + "btn_inf_exec.png",
                         ButtonStrip(1, nullptr, kSaveInfoButtonWidth, kSaveInfoButtonHeight, OpenIcon)});
    }
    const std::string load = "parts/load/";
    // The size must match kSaveClose: 1880 - 1800 = 80 wide and 90 - 30 = 60 high.
    files.push_back({load + "btn_close.png", ButtonStrip(1, nullptr, 80, 60, CrossIcon)});
    files.push_back(
        {load + "btn_sort.png", ButtonStrip(7, kSortParts, kSaveSortWidth, kSaveSortHeight, SortIcon, 0, kSortLabels)});
    files.push_back({load + "list_bg.png", ListBackgroundPng()});
    files.push_back(
        {load + "list_tab.png", ButtonStrip(3, kTabParts, kSaveTabWidth, kSaveTabHeight, TabIcon, 0, kTabLabels)});
    // The fill is fully transparent; the "%thumb" layer covering the whole button is what this
    // picture contributes.
    files.push_back({load + "btn_inf_thumb.png", FlatPng(thumbW, thumbH, 0x00000000u, "%thumb", &wholeThumb)});
    files.push_back({load + "btn_up.png", MakeScrollArrowPng(true)});
    files.push_back({load + "btn_down.png", MakeScrollArrowPng(false)});
    files.push_back({load + "scr_base.png", FlatPng(kSaveScrollBase.right - kSaveScrollBase.left,
                                                    kSaveScrollBase.bottom - kSaveScrollBase.top, 0xFF101820u)});
    files.push_back({load + "scr_pick.png", MakeScrollPickPng()});
    files.push_back({load + "scr_pick_center.png", MakeScrollGripPng()});
    files.push_back({load + "btn_inf_ren.png",
                     ButtonStrip(1, nullptr, kSaveInfoButtonWidth, kSaveInfoButtonHeight, RenameIcon)});
    files.push_back({load + "btn_inf_del.png",
                     ButtonStrip(1, nullptr, kSaveInfoButtonWidth, kSaveInfoButtonHeight, DeleteIcon)});
    files.push_back({load + "btn_data.png", ItemPng(false)});
    files.push_back({load + "btn_newdata.png", ItemPng(true)});
    files.push_back({load + "btn_star.png", ButtonStrip(1, nullptr, kSaveStarSize, kSaveStarSize, StarIcon)});
    files.push_back({load + "btn_del.png", ButtonStrip(1, nullptr, kSaveDeleteSize, kSaveDeleteSize, SmallCrossIcon)});
    files.push_back({load + "new.png", NewMarkPng()});
    return files;
}

}  // namespace sample_assets

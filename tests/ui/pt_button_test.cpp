// The picture button's looks: which cell of the strip each state shows, the
// additive focus glow, the part of a shared picture, and the queued double
// click.
#include "ui/pt_button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/button_look_probe.h"
#include "tests/ui/button_pictures.h"

namespace {

using LookProbe = ButtonLookProbe<AVGPtButton>;

// Puts a whole cell into one string, so a failed comparison prints all three values at once. Cell
// 0 under overlay cell 2 at full opacity reads "(0, 2, 255)", and -1 means that no cell is used.
std::string CellText(const AVGPtButton::StateCell& cell) {
    return "(" + std::to_string(cell.primary) + ", " + std::to_string(cell.overlay) + ", " +
           std::to_string(cell.opacity) + ")";
}

struct CellsCase {
    const char* label;
    // The order here is the strip's, but cells are numbered by the order of the looks listed
    // below. With {"on disable", "off"}, "off" is cell 0 and "on disable" is cell 1. The second
    // string of a layer is its option.
    std::vector<StateLayer> layers;
    // off, on, off focus, on focus, off disable, on disable
    std::vector<std::string> cells;
    // What BuildStateCells should return: true in the rows where some look has an overlay cell.
    bool overlay;
};

// Pins the fallbacks for looks the picture lacks. A missing "on" takes the off focus look if there
// is one and otherwise "off", a missing focus look takes the plain look, and a missing disabled
// look takes the plain one at opacity 127. An additive focus layer goes on top of the plain cell
// instead of replacing it, and it is left out of the disabled looks.
TEST(PtButtonCells, LooksFollowThePresentStateLayers) {
    // Without an "off" layer no look gets a cell, even though other layers are present. Opacity
    // stays 255.
    const std::string none = "(-1, -1, 255)";
    const CellsCase cases[] = {
        {"off and on",
         {{"off"}, {"on"}},
         {"(0, -1, 255)", "(1, -1, 255)", "(0, -1, 255)", "(1, -1, 255)", "(0, -1, 127)", "(1, -1, 127)"},
         false},
        {"additive off focus",
         {{"off"}, {"on"}, {"off focus", "add"}},
         {"(0, -1, 255)", "(1, -1, 255)", "(0, 2, 255)", "(1, -1, 255)", "(0, -1, 127)", "(1, -1, 127)"},
         true},
        {"no on: the off focus look",
         {{"off"}, {"off focus"}},
         {"(0, -1, 255)", "(1, -1, 255)", "(1, -1, 255)", "(1, -1, 255)", "(0, -1, 127)", "(1, -1, 127)"},
         false},
        {"no on, additive off focus",
         {{"off"}, {"off focus", "add"}},
         {"(0, -1, 255)", "(0, 1, 255)", "(0, 1, 255)", "(0, 1, 255)", "(0, -1, 127)", "(0, -1, 127)"},
         true},
        {"additive on focus",
         {{"off"}, {"on"}, {"on focus", "add"}},
         {"(0, -1, 255)", "(1, -1, 255)", "(0, -1, 255)", "(1, 2, 255)", "(0, -1, 127)", "(1, -1, 127)"},
         true},
        {"option compared whole",
         {{"off"}, {"on"}, {"off focus", "Add"}},
         {"(0, -1, 255)", "(1, -1, 255)", "(2, -1, 255)", "(1, -1, 255)", "(0, -1, 127)", "(1, -1, 127)"},
         false},
        {"all six",
         {{"off"}, {"on"}, {"off focus"}, {"on focus"}, {"off disable"}, {"on disable"}},
         {"(0, -1, 255)", "(1, -1, 255)", "(2, -1, 255)", "(3, -1, 255)", "(4, -1, 255)", "(5, -1, 255)"},
         false},
        {"cells in the looks' order, not the strip's",
         {{"on disable"}, {"off"}},
         {"(0, -1, 255)", "(0, -1, 255)", "(0, -1, 255)", "(0, -1, 255)", "(0, -1, 127)", "(1, -1, 255)"},
         false},
        {"no off", {{"on"}, {"off focus"}}, {none, none, none, none, none, none}, false},
    };
    for (const CellsCase& c : cases) {
        ref_ptr<IKBg> picture = MakeStateStrip(30, 20, c.layers);
        AVGPtButton::StateCells cells;
        // The label goes into the message because all rows share these two checks.
        EXPECT_EQ(AVGPtButton::BuildStateCells(picture.Get(), cells), c.overlay) << c.label;
        for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(CellText(cells[i]), c.cells[i]) << c.label << " " << i;
    }
    // A null picture is accepted: the call returns false and the "on" look has no cell.
    AVGPtButton::StateCells cells;
    EXPECT_FALSE(AVGPtButton::BuildStateCells(nullptr, cells));
    EXPECT_EQ(CellText(cells[1]), none);
}

// Bits 0x1 and 0x2 both select an "on" look, 0x10 adds 2 for focus, and 0x4 selects the disabled
// pair and overrides focus. So 0x12 gives 1 + 2 = 3, while 0x17 gives 5 and not 3. The bits 0x8,
// 0x100 and 0x4000 do not change the index.
TEST(PtButtonCells, StateIndexOfTheFlags) {
    struct Case {
        std::uint32_t flags;
        std::int32_t index;
    };
    const Case cases[] = {
        {0x0, 0}, {0x1, 1}, {0x2, 1}, {0x10, 2}, {0x11, 3}, {0x12, 3}, {0x4, 4}, {0x5, 5},
        {0x14, 4}, {0x17, 5}, {0x8, 0}, {0x4100, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(AVGPtButton::StateIndexOf(c.flags), c.index) << std::hex << c.flags;
}

struct LookCase {
    std::uint32_t flags;
    // In pixels of the whole strip: with cells 30 wide, cell 1 runs from x 30 to 60.
    KLibRect main;
    std::uint8_t opacity;
    bool overlayShown;
};

// Follows the cell table through to the sprites, for a picture that has a glow for "off focus" and
// none for "on focus".
TEST(PtButtonLooks, FocusGlowIsAnAdditiveOverlayOfItsCell) {
    ref_ptr<IKBg> picture = MakeStateStrip(30, 20, {{"off"}, {"on"}, {"off focus", "add"}});
    auto button = ref_ptr<LookProbe>::New(picture.Get(), "", 0, true);
    // These two stop the test on failure, since both pointers are dereferenced below.
    ASSERT_NE(button->Main(), nullptr);
    ASSERT_NE(button->Overlay(), nullptr);
    EXPECT_EQ(Shown(*button->Overlay()).mode, kBltAdditive);
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The button is as large as one cell, although the strip is 90 pixels wide.
    button->GetSize(width, height);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 20);

    // 0x11 is on with focus. The picture has no "on focus" layer, so the plain "on" cell shows
    // without a glow. 0x14 is disabled with focus, which drops the glow and dims the cell to 127.
    const LookCase cases[] = {
        {0x00, {0, 0, 30, 20}, 255, false},  {0x10, {0, 0, 30, 20}, 255, true},
        {0x11, {30, 0, 60, 20}, 255, false}, {0x02, {30, 0, 60, 20}, 255, false},
        {0x04, {0, 0, 30, 20}, 127, false},  {0x14, {0, 0, 30, 20}, 127, false},
        {0x05, {30, 0, 60, 20}, 127, false},
    };
    // The rows run on one button, so their order matters: 0x11 comes right after 0x10 and shows
    // that the glow is hidden again when the state changes.
    for (const LookCase& c : cases) {
        button->ShowFlags(c.flags);
        const ShownPicture main = Shown(*button->Main());
        EXPECT_TRUE(main.visible) << std::hex << c.flags;
        EXPECT_RECT(main.source, c.main) << std::hex << c.flags;
        EXPECT_EQ(main.opacity, c.opacity) << std::hex << c.flags;
        EXPECT_EQ(main.picture, picture.Get());
        const ShownPicture overlay = Shown(*button->Overlay());
        EXPECT_EQ(overlay.visible, c.overlayShown) << std::hex << c.flags;
        // The source is compared just for a visible overlay. The glow is cell 2, so it starts at 2
        // * 30 = 60.
        if (c.overlayShown) {
            EXPECT_RECT(overlay.source, (KLibRect{60, 0, 90, 20}));
        }
    }
}

// The additive layer alone is not enough for an overlay: with no "off" cell no look is built, so
// there is nothing for the glow to lie on. The main sprite still exists but stays hidden.
TEST(PtButtonLooks, PictureWithoutOffShowsNothingAndNoOverlayIsMade) {
    ref_ptr<IKBg> picture = MakeStateStrip(30, 20, {{"on"}, {"off focus", "add"}});
    auto button = ref_ptr<LookProbe>::New(picture.Get(), "", 0, true);
    for (std::uint32_t flags : {0x0u, 0x1u, 0x10u, 0x4u}) {
        button->ShowFlags(flags);
        EXPECT_FALSE(button->Main()->IsVisible()) << flags;
    }
    EXPECT_EQ(button->Overlay(), nullptr);
}

// Changing the picture must remove the old overlay from the button's children and keep the main
// sprite in place.
TEST(PtButtonLooks, ANewPictureWithoutGlowDropsTheOverlay) {
    ref_ptr<IKBg> glowing = MakeStateStrip(30, 20, {{"off"}, {"on"}, {"off focus", "add"}});
    ref_ptr<IKBg> plain = MakeStateStrip(40, 10, {{"off"}, {"on"}});
    auto button = ref_ptr<LookProbe>::New(glowing.Get(), "", 0, true);
    EXPECT_EQ(button->CountChildEntries(button->Overlay()), 1u);
    // The test holds both sprites itself, so they can still be looked up among the children after
    // the button has let one go.
    ref_ptr<KLibSpriteBg> overlay;
    overlay.ResetCom(button->Overlay());
    ref_ptr<KLibSpriteBg> main;
    main.ResetCom(button->Main());
    button->SetImage(plain.Get(), "");
    button->Update();  // the removal takes effect at the button's next update, as in a frame
    EXPECT_EQ(button->Overlay(), nullptr);
    EXPECT_EQ(button->CountChildEntries(overlay.Get()), 0u);
    // The same main sprite takes the new picture. A second one would show up as another pointer or
    // another child entry.
    EXPECT_EQ(button->Main(), main.Get());
    EXPECT_EQ(button->CountChildEntries(main.Get()), 1u);
    button->ShowFlags(0x10);
    // The plain picture has no focus layer, so focus falls back to "off", which is cell 0 at the
    // new size of 40 x 10.
    EXPECT_RECT(Shown(*button->Main()).source, (KLibRect{0, 0, 40, 10}));
    EXPECT_EQ(Shown(*button->Main()).picture, plain.Get());
}

// A strip of three 30 x 20 cells whose "%parts" entries cut several buttons
// out of each cell.
ref_ptr<IKBg> SharedButtonStrip() {
    ref_ptr<IKBg> picture = MakeStateStrip(30, 20, {{"off"}, {"on"}, {"off focus"}});
    // Part rectangles are given in the coordinates of the first cell, and the last argument is the
    // name a button asks for.
    AddLayer(*picture, "%parts", 0, KLibRect{0, 0, 10, 20}, "menu");
    AddLayer(*picture, "%parts", 1, KLibRect{10, 4, 25, 16}, "qsave");
    // Reaches 10 pixels past the right edge of the 30-pixel cell.
    AddLayer(*picture, "%parts", 2, KLibRect{20, 0, 40, 20}, "wide");
    // Right lies left of left and bottom above top, so the rectangle has no area.
    AddLayer(*picture, "%parts", 3, KLibRect{25, 16, 10, 4}, "inverted");
    AddLayer(*picture, "%parts", 4, KLibRect{0, 0, 5, 5}, "qsave");
    return picture;
}

// A part's rectangle is moved by one cell width per cell: "qsave" covers x 10 to 25 when off and
// 40 to 55 when on.
TEST(PtButtonParts, APartIsCutFromEachCellOfTheStrip) {
    struct Case {
        const char* part;
        KLibSize size;
        KLibRect off;
        KLibRect on;
    };
    // Size and source can differ. "wide" keeps its declared width of 20, while its source is cut
    // at the cell's edge to 20 .. 30. "inverted" gives size 0 and an empty source at the corner of
    // the cell.
    const Case cases[] = {
        {"qsave", {15, 12}, {10, 4, 25, 16}, {40, 4, 55, 16}},     // the first entry of that name
        {"menu", {10, 20}, {0, 0, 10, 20}, {30, 0, 40, 20}},
        {"wide", {20, 20}, {20, 0, 30, 20}, {50, 0, 60, 20}},     // cut to cell 0
        {"inverted", {0, 0}, {0, 0, 0, 0}, {30, 0, 30, 0}},
        {"voice", {30, 20}, {0, 0, 30, 20}, {30, 0, 60, 20}},     // no entry: cell 0
        {"", {30, 20}, {0, 0, 30, 20}, {30, 0, 60, 20}},
    };
    ref_ptr<IKBg> picture = SharedButtonStrip();
    for (const Case& c : cases) {
        auto button = ref_ptr<LookProbe>::New(picture.Get(), c.part, 0, true);
        // Starts at -1 so that a size left unwritten cannot pass for the 0 x 0 that "inverted"
        // expects.
        std::int32_t width = -1;
        std::int32_t height = -1;
        button->GetSize(width, height);
        EXPECT_EQ(width, c.size.width) << c.part;
        EXPECT_EQ(height, c.size.height) << c.part;
        button->ShowFlags(0);
        EXPECT_RECT(Shown(*button->Main()).source, c.off) << c.part;
        button->ShowFlags(1);
        EXPECT_RECT(Shown(*button->Main()).source, c.on) << c.part;
    }
}

// PopEvent answers 1 when a double click was waiting and 0 when none was.
TEST(PtButtonEvents, DoubleClicksQueueUntilTheButtonJoinsATree) {
    auto button = ref_ptr<AVGPtButton>::New();
    EXPECT_EQ(button->PopEvent(), 0);
    button->OnDoubleClick();
    button->OnDoubleClick();
    EXPECT_EQ(button->PopEvent(), 1);
    // Activation discards what is still queued, so the next pop gives 0. A double click after it
    // is queued as before.
    button->OnActivate();
    EXPECT_EQ(button->PopEvent(), 0);
    button->OnDoubleClick();
    EXPECT_EQ(button->PopEvent(), 1);
    EXPECT_EQ(button->PopEvent(), 0);
}

}  // namespace

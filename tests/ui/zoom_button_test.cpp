// The zoom button rebuilds its looks at any size from the picture's "%zoom"
// region; the six-picture button borrows missing looks.
#include "ui/zoom_button.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/button_look_probe.h"
#include "tests/ui/button_pictures.h"
#include "ui/bg_button.h"

namespace zoom_button_test {

using ZoomProbe = ButtonLookProbe<AVGZoomButton>;

TEST(ZoomButtonFlags, TheOptionsCommaRule) {
    struct Case {
        const char* option;
        bool first;
        bool second;
    };
    // Without a comma the whole text must be exactly "true" for the first flag, and the second
    // stays true: "true;false" gives false, true. With a comma each part only has to begin with
    // "true", so "truex,true" sets both while "true,tr" clears the second. Case matters, and an
    // empty or null option leaves both flags true.
    const Case cases[] = {
        {"true", true, true},         {"false", false, true},       {"true,false", true, false},
        {"truex,true", true, true},   {"TRUE", false, true},        {"false,false", false, false},
        {"tr,true", false, true},     {"true,tr", true, false},     {"true,truest", true, true},
        {"true;false", false, true},  {",true", false, true},       {"", true, true},
        {nullptr, true, true},
    };
    for (const Case& c : cases) {
        const AVGZoomButton::ZoomFlags flags = AVGZoomButton::ReadZoomFlags(c.option);
        EXPECT_EQ(flags.first, c.first) << (c.option ? c.option : "(null)");
        EXPECT_EQ(flags.second, c.second) << (c.option ? c.option : "(null)");
    }
}

// Two 30 x 20 cells (off, on) with a "%zoom" middle (10, 5, 20, 15).
ref_ptr<IKBg> ZoomStrip() {
    // The strip also holds a third cell at index 2, the off focus look marked "add", which the
    // button draws as an overlay on the off cell.
    ref_ptr<IKBg> picture = MakeStateStrip(30, 20, {{"off"}, {"on"}, {"off focus", "add"}});
    // The region leaves a border of 10 pixels at the left and right and 5 at the top and bottom of
    // each 30 x 20 cell.
    AddLayer(*picture, "%zoom", 0, KLibRect{10, 5, 20, 15}, "true");
    return picture;
}

KLibSize ExtentOf(IKBg* picture) { return picture ? *picture->GetExtent() : KLibSize{}; }

TEST(ZoomButtonSize, CellSizeShowsThePlainCells) {
    ref_ptr<IKBg> picture = ZoomStrip();
    auto button = ref_ptr<ZoomProbe>::New(picture.Get(), 0, true);
    EXPECT_FALSE(button->IsResized());
    EXPECT_EQ(button->GetSourceBg().Get(), picture.Get());
    // With these flags the button is on and focused. The strip has no focus look for the on state,
    // so the plain on cell shows, source x from 30 to 60, and the overlay stays hidden.
    button->ShowFlags(0x11);
    ShownPicture main = Shown(*button->Main());
    EXPECT_EQ(main.picture, picture.Get());
    EXPECT_RECT(main.source, (KLibRect{30, 0, 60, 20}));
    EXPECT_TRUE(main.visible);
    EXPECT_FALSE(button->Overlay()->IsVisible());
    EXPECT_EQ(button->GetShownCell().primary, 1);

    button->SetSize(60, 20);
    EXPECT_TRUE(button->IsResized());
    // Going back to the cell's own size leaves the resized mode; the mode depends on the current
    // size, not on whether SetSize was ever called.
    button->SetSize(30, 20);
    EXPECT_FALSE(button->IsResized());
}

TEST(ZoomButtonSize, OtherSizesRebuildEachCellRoundedToTiles) {
    struct Case {
        const char* label;
        KLibRect tile;  // empty: no "%tile" layer
        KLibSize asked;
        KLibSize built;
    };
    // Each side is rounded up to whole tiles: with 10 x 8 tiles, 95 becomes 100 and 37 becomes 40.
    // The two sides are handled separately, so a tile of zero width still rounds the height. A
    // zero or negative tile side leaves that side as asked.
    const Case cases[] = {
        {"no tile", {}, {95, 37}, {95, 37}},
        {"tile 10 x 8", {0, 0, 10, 8}, {95, 37}, {100, 40}},
        {"whole tiles already", {0, 0, 5, 37}, {95, 37}, {95, 37}},
        {"tile of zero width", {5, 0, 5, 8}, {95, 37}, {95, 40}},
        {"inverted tile", {10, 8, 0, 0}, {95, 37}, {95, 37}},
    };
    for (const Case& c : cases) {
        ref_ptr<IKBg> picture = ZoomStrip();
        // Tests both edges and not the width, so the zero-width and inverted tiles are still added
        // and only the empty rectangle is left out.
        if (c.tile.right != 0 || c.tile.left != 0) AddLayer(*picture, "%tile", 0, c.tile);
        auto button = ref_ptr<ZoomProbe>::New(picture.Get(), 0, true);
        button->SetSize(c.asked.width, c.asked.height);
        ASSERT_TRUE(button->IsResized()) << c.label;
        std::int32_t width = 0;
        std::int32_t height = 0;
        button->GetSize(width, height);
        // The button reports the size that was asked for, even where the pictures built for it are
        // larger.
        EXPECT_EQ(width, c.asked.width) << c.label;
        EXPECT_EQ(height, c.asked.height) << c.label;

        button->ShowFlags(0x10);  // off with the glow of cell 2
        const ShownPicture main = Shown(*button->Main());
        const ShownPicture overlay = Shown(*button->Overlay());
        // Fatal checks, because both pictures are dereferenced further down.
        ASSERT_NE(main.picture, nullptr) << c.label;
        ASSERT_NE(overlay.picture, nullptr) << c.label;
        EXPECT_EQ(ExtentOf(main.picture).width, c.built.width) << c.label;
        EXPECT_EQ(ExtentOf(main.picture).height, c.built.height) << c.label;
        // The source starts at the origin because a resized look is a picture of its own and no
        // longer a cell within the strip.
        EXPECT_RECT(main.source, (KLibRect{0, 0, c.built.width, c.built.height})) << c.label;
        // Each state picture is made from its own cell: the corners keep its colour.
        EXPECT_EQ(PixelAt(*main.picture, 0, 0), CellColour(0)) << c.label;
        EXPECT_EQ(PixelAt(*overlay.picture, c.built.width - 1, c.built.height - 1), CellColour(2)) << c.label;
        EXPECT_TRUE(overlay.visible) << c.label;
    }
}

TEST(ZoomButtonSize, APictureWithoutZoomIsNeverResized) {
    ref_ptr<IKBg> picture = MakeStateStrip(30, 20, {{"off"}, {"on"}});
    auto button = ref_ptr<ZoomProbe>::New(picture.Get(), 0, true);
    // The new size is stored and reported, but without a "%zoom" region there is nothing to
    // rebuild from, so the button does not enter the resized mode.
    button->SetSizeFrom(KLibSize{90, 40});
    EXPECT_FALSE(button->IsResized());
    std::int32_t width = 0;
    std::int32_t height = 0;
    button->GetSize(width, height);
    EXPECT_EQ(width, 90);
    EXPECT_EQ(height, 40);
    EXPECT_EQ(button->Overlay(), nullptr);
}

TEST(ZoomButtonSize, StatePicturesSetByTheOwnerAreShownInResizedMode) {
    ref_ptr<IKBg> picture = ZoomStrip();
    auto button = ref_ptr<ZoomProbe>::New(picture.Get(), 0, true);
    // A 7 x 3 picture matches neither the cell nor the button size. It is recognised by its
    // pointer, and it is shown without being rebuilt.
    ref_ptr<IKBg> own = PictureOf(7, 3, true, 0xFF00FF00u);
    // Indices outside the six looks are refused at both ends of the range, 0 to 5 being valid.
    EXPECT_FALSE(button->SetStateBg(6, own.Get()));
    EXPECT_FALSE(button->SetStateBg(-1, own.Get()));
    EXPECT_TRUE(button->SetStateBg(1, own.Get()));
    button->ShowFlags(0x1);
    EXPECT_EQ(Shown(*button->Main()).picture, picture.Get());  // not resized: the source's cell
    button->SetSize(31, 20);
    // Set again after the resize, so the check does not depend on whether the picture given
    // earlier outlives SetSize.
    EXPECT_TRUE(button->SetStateBg(1, own.Get()));
    button->ShowFlags(0x1);
    EXPECT_EQ(Shown(*button->Main()).picture, own.Get());
    // Null is accepted and empties the look; the button does not fall back to the source picture.
    EXPECT_TRUE(button->SetStateBg(1, nullptr));
    button->ShowFlags(0x1);
    EXPECT_EQ(Shown(*button->Main()).picture, nullptr);
}

TEST(ZoomButtonSize, ANullPictureChangesNothing) {
    auto button = ref_ptr<ZoomProbe>::New(nullptr, 0, true);
    EXPECT_EQ(button->Main(), nullptr);
    EXPECT_EQ(button->GetSourceBg().Get(), nullptr);
    button->SetSize(50, 50);
    EXPECT_FALSE(button->IsResized());
    // No result is checked: the call only has to return although there is no sprite to show.
    button->ShowFlags(0x1);
}

// The six sprites of a six-picture button, in the order of the looks.
std::vector<KLibSpriteBg*> LookSprites(KLibJob& button) {
    // The caller relies on the child order matching the order of the looks, so index i here is
    // look i of the button.
    std::vector<KLibSpriteBg*> sprites;
    KLibJob::EnumHandle* handle = button.EnumChildren();
    while (KLibJob* child = button.NextChild(handle)) sprites.push_back(dynamic_cast<KLibSpriteBg*>(child));
    button.EndEnumChildren(handle);
    return sprites;
}

TEST(BgButton, MissingLooksBorrowAndDisabledBorrowersAreHalfSeen) {
    ref_ptr<IKBg> off = PictureOf(40, 10, true, 0xFF000001u);
    ref_ptr<IKBg> on = PictureOf(40, 10, true, 0xFF000002u);
    ref_ptr<IKBg> offFocus = PictureOf(40, 10, true, 0xFF000003u);
    struct Case {
        const char* label;
        // Plain pointers; the references held at the top of the test keep the pictures alive while
        // the table is used.
        IKBg* pictures[6];
        IKBg* shown[6];
        std::uint8_t opacity[6];
    };
    // A missing on look takes the off focus picture if there is one. A missing on focus or on
    // disabled look follows whatever the on look ended up with, and off focus and off disabled
    // follow off. With only off and off focus given, looks 1, 3 and 5 all show the off focus
    // picture. Opacity drops to 127 only for a disabled look (4 or 5) that had to borrow; a
    // picture given for it stays at 255.
    const Case cases[] = {
        {"off and on",
         {off.Get(), on.Get(), nullptr, nullptr, nullptr, nullptr},
         {off.Get(), on.Get(), off.Get(), on.Get(), off.Get(), on.Get()},
         {255, 255, 255, 255, 127, 127}},
        {"off and off focus",
         {off.Get(), nullptr, offFocus.Get(), nullptr, nullptr, nullptr},
         {off.Get(), offFocus.Get(), offFocus.Get(), offFocus.Get(), off.Get(), offFocus.Get()},
         {255, 255, 255, 255, 127, 127}},
        {"all given",
         {off.Get(), on.Get(), offFocus.Get(), on.Get(), off.Get(), on.Get()},
         {off.Get(), on.Get(), offFocus.Get(), on.Get(), off.Get(), on.Get()},
         {255, 255, 255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        auto button = ref_ptr<AVGBgButton>::New(c.pictures[0], c.pictures[1], c.pictures[2], c.pictures[3],
                                                c.pictures[4], c.pictures[5], 0, true);
        std::int32_t width = 0;
        std::int32_t height = 0;
        button->GetSize(width, height);
        EXPECT_EQ(width, 40);
        EXPECT_EQ(height, 10);
        const std::vector<KLibSpriteBg*> sprites = LookSprites(*button);
        ASSERT_EQ(sprites.size(), 6u) << c.label;
        for (std::size_t i = 0; i < 6; ++i) {
            ASSERT_NE(sprites[i], nullptr);
            const ShownPicture shown = Shown(*sprites[i]);
            EXPECT_EQ(shown.picture, c.shown[i]) << c.label << " " << i;
            EXPECT_EQ(shown.opacity, c.opacity[i]) << c.label << " " << i;
            // All six sprites start hidden. None appears until ShowState picks one.
            EXPECT_FALSE(shown.visible);
        }
        // The loop ends on 0 on purpose, since the out-of-range check after it expects sprite 0 to
        // be visible.
        for (std::int32_t index : {3, 5, 0}) {
            button->ShowState(index);
            for (std::int32_t i = 0; i < 6; ++i)
                EXPECT_EQ(sprites[static_cast<std::size_t>(i)]->IsVisible(), i == index) << c.label << " " << index;
        }
        // Six is one past the last look. It must not leave the button blank or reach beyond the
        // six sprites.
        button->ShowState(6);
        EXPECT_TRUE(sprites[0]->IsVisible());
        // The disabled bit outranks the focus bit: 0x15 has on, disabled and focus set, and the
        // result is the on disabled look, 5, not on focus, 3.
        EXPECT_EQ(button->GetStateIndex(0x15), 5);
    }
}

}  // namespace zoom_button_test

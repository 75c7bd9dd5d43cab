// The pattern sprite: the cell its state words choose, cut from the picture
// or rebuilt at its size by the nine-slice resize.
#include <gtest/gtest.h>

#include <string>

#include "sprite/picture/frame_image.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_pattern_ex.h"
#include "tests/sprite/layered_picture_support.h"

namespace sprite_pattern_ex_test {

// Six cells of 30 x 20 side by side; "%parts" 0 is the whole cell, its
// "%zoom" middle (10, 5, 20, 15).
ref_ptr<IKBg> Buttons(const char* zoomOption = "true;false") {
    ref_ptr<IKBg> picture = NewPicture(180, 20, true);
    Paint(*picture, Gradient);
    SetPattern(*picture, 30, 20, 6);
    SetLayerRect(*picture, "LayerInfo/%parts/0", {0, 0, 30, 20});
    SetLayerRect(*picture, "LayerInfo/%zoom/0", {10, 5, 20, 15});
    // Passing null leaves the option unset rather than empty.
    if (zoomOption) InfoOf(*picture).SetString("LayerInfo/%zoom/0/option", zoomOption);
    return picture;
}

KLibRect Source(KLibSpritePatternEx& sprite) {
    // The odd starting values make a source rectangle that was not written stand out from a real
    // one such as (0, 0, 30, 20).
    KLibRect out{-9, -9, -9, -9};
    sprite.GetCellSprite()->GetSourceRect(&out);
    return out;
}

TEST(SpritePatternExTest, MissingCellIndexesFallBack) {
    ref_ptr<IKBg> picture = Buttons();
    struct Case {
        std::int32_t given[6];
        std::int32_t expected[6];
    };
    // Slot 1 falls back to slot 0, and later slots to the one of the first two with the same
    // parity: {0, 1} repeats as 0, 1, 0, 1, 0, 1. In the third case slot 5 takes slot 1's
    // filled-in 0, not the 5 in slot 3.
    const Case cases[] = {
        {{3, -1, -1, -1, -1, -1}, {3, 3, 3, 3, 3, 3}},
        {{0, 1, -1, -1, -1, -1}, {0, 1, 0, 1, 0, 1}},
        {{0, -1, 2, 5, 4, -1}, {0, 0, 2, 5, 4, 0}},
        {{1, 2, 3, 4, 5, 0}, {1, 2, 3, 4, 5, 0}},
    };
    for (const Case& c : cases) {
        auto sprite = ref_ptr<KLibSpritePatternEx>::New(picture.Get(), 0, c.given, true);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(sprite->GetCellIndexes()[i], c.expected[i]) << i;
    }
}

TEST(SpritePatternExTest, StateWordsChooseTheCell) {
    ref_ptr<IKBg> picture = Buttons();
    // Each slot holds its own number, so a cell number below can be read directly as the slot
    // chosen.
    const std::int32_t cells[6] = {0, 1, 2, 3, 4, 5};
    auto sprite = ref_ptr<KLibSpritePatternEx>::New(picture.Get(), 0, cells, true);
    ASSERT_NE(sprite->GetCellSprite(), nullptr);
    EXPECT_EQ(sprite->GetCellSprite()->GetParent(), sprite.Get());
    EXPECT_EQ(sprite->GetCellSprite()->GetKey(), 0);
    std::int32_t width = 0;
    std::int32_t height = 0;
    sprite->GetSize(width, height);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 20);
    // No cell is current until Exec or ShowCell has chosen one.
    EXPECT_EQ(sprite->GetCurrentCell(), -1);
    struct Case {
        const char* parts;
        std::int32_t cell;
    };
    // "disable" is looked at first, then "on", then "off". "focus" changes the cell only together
    // with "on" or "off" and gives 0 alone, the same as an empty list.
    const Case cases[] = {
        {"disable|on", 5}, {"disable", 4}, {"on|focus", 3}, {"on", 1},       {"off|focus", 2},
        {"off", 0},        {"focus", 0},   {"", 0},         {"disable|off", 4}, {"on|off|focus", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parts);
        sprite->SetParts(c.parts);
        sprite->Exec();
        EXPECT_EQ(sprite->GetCurrentCell(), c.cell);
        // Cells lie side by side, so cell 3 starts at 90 and its source is (90, 0, 120, 20).
        EXPECT_RECT(Source(*sprite), (KLibRect{30 * c.cell, 0, 30 * c.cell + 30, 20}));
    }
    // With no recognised word the cell stays whatever it was.
    sprite->SetParts("on|focus");
    sprite->Exec();
    // A list holding only an unknown word differs from an empty one: the empty list above chose
    // cell 0, this one leaves cell 3 alone.
    sprite->SetParts("select");
    sprite->Exec();
    EXPECT_EQ(sprite->GetCurrentCell(), 3);
}

TEST(SpritePatternExTest, CellsOutsideTheListAreClamped) {
    ref_ptr<IKBg> picture = Buttons();
    const std::int32_t cells[6] = {0, 1, 2, 3, 4, 5};
    auto sprite = ref_ptr<KLibSpritePatternEx>::New(picture.Get(), 0, cells, true);
    // Too large an index is held at the last slot, 5, and a negative one at 0.
    sprite->ShowCell(99);
    EXPECT_EQ(sprite->GetCurrentCell(), 5);
    sprite->ShowCell(-3);
    EXPECT_EQ(sprite->GetCurrentCell(), 0);
    EXPECT_RECT(Source(*sprite), (KLibRect{0, 0, 30, 20}));
}

TEST(SpritePatternExTest, RebuiltCellsFollowTheSizeAndTheZoomRegion) {
    ref_ptr<IKBg> picture = Buttons("true;false");
    const std::int32_t cells[6] = {0, 1, 2, 3, 4, 5};
    auto sprite = ref_ptr<KLibSpritePatternEx>::New(picture.Get(), 0, cells, false);
    // These are border widths, not a rectangle: left 10 and top 5 as given, right 30 - 20 = 10 and
    // bottom 20 - 15 = 5. Of the option "true;false", the first word governs the edges and the
    // second the middle.
    EXPECT_RECT(sprite->GetMargins(), (KLibRect{10, 5, 10, 5}));
    EXPECT_TRUE(sprite->GetStretchEdges());
    EXPECT_FALSE(sprite->GetStretchMiddle());

    sprite->ShowCell(2);
    IKBg* first = sprite->GetCurrentPicture();
    ASSERT_NE(first, nullptr);
    ref_ptr<IKBg> expected;
    const KLibRect cell2{60, 0, 90, 20};
    // The expected picture comes from the same resize, called with the cell, size, margins and
    // flags written out; what is checked is that the sprite passes these on, not the resize
    // itself.
    CreateFrameBg(expected, picture.Get(), &cell2, 30, 20, 10, 5, 10, 5, true, false);
    EXPECT_EQ(FirstDifference(*first, PixelsOf(*expected)), "");
    IKBg* shown = nullptr;
    ASSERT_EQ(sprite->GetCellSprite()->GetBg(&shown, nullptr), S_OK);
    EXPECT_EQ(shown, first);
    // GetBg hands out a reference of its own, which the caller must give back.
    shown->Release();

    // The same cell at the same size: nothing is rebuilt.
    sprite->ShowCell(2);
    // The same pointer shows that the finished picture was kept.
    EXPECT_EQ(sprite->GetCurrentPicture(), first);
    // A new size: a new picture at that size.
    sprite->SetSize(75, 44);
    sprite->ShowCell(2);
    ASSERT_NE(sprite->GetCurrentPicture(), first);
    EXPECT_EQ(sprite->GetCurrentPicture()->GetExtent()->width, 75);
    EXPECT_EQ(sprite->GetCurrentPicture()->GetExtent()->height, 44);
    CreateFrameBg(expected, picture.Get(), &cell2, 75, 44, 10, 5, 10, 5, true, false);
    EXPECT_EQ(FirstDifference(*sprite->GetCurrentPicture(), PixelsOf(*expected)), "");
    // A size the resize refuses leaves the child without a picture.
    sprite->SetSize(0, 44);
    sprite->ShowCell(2);
    EXPECT_EQ(sprite->GetCurrentPicture(), nullptr);
    // The old picture must be taken from the child too, or it would go on showing the 75 by 44
    // one.
    EXPECT_EQ(sprite->GetCellSprite()->GetBg(&shown, nullptr), E_FAIL);
}

TEST(SpritePatternExTest, ZoomRegionsOutsideThePartAreNotUsed) {
    ref_ptr<IKBg> picture = Buttons("false;false");
    // The second part lies lower in the cell; the only "%zoom" middle is outside it.
    SetLayerRect(*picture, "LayerInfo/%parts/1", {2, 16, 28, 20});
    const std::int32_t cells[6] = {0, 1, 2, 3, 4, 5};
    auto sprite = ref_ptr<KLibSpritePatternEx>::New(picture.Get(), 1, cells, false);
    // The "%zoom" region ends at 15, above the part's top at 16, so the whole part (2, 16, 28, 20)
    // serves instead. Left and top are its position in the cell; right and bottom are the
    // distances to the part's edges, both 0. The option goes unused with the region, so both flags
    // stay true.
    EXPECT_RECT(sprite->GetMargins(), (KLibRect{2, 16, 0, 0}));
    EXPECT_TRUE(sprite->GetStretchEdges());
    EXPECT_TRUE(sprite->GetStretchMiddle());
    ASSERT_EQ(sprite->GetCellRects().size(), 6u);
    // Cell 3 starts at 90, so the part spans 90 + 2 = 92 to 90 + 28 = 118.
    EXPECT_RECT(sprite->GetCellRects()[3], (KLibRect{92, 16, 118, 20}));

    // A second "%zoom" entry inside the part is taken.
    SetLayerRect(*picture, "LayerInfo/%zoom/1", {5, 17, 20, 19});
    // The word is read without regard to case, and with no second word the middle keeps its
    // default of true.
    InfoOf(*picture).SetString("LayerInfo/%zoom/1/option", "FALSE");
    auto second = ref_ptr<KLibSpritePatternEx>::New(picture.Get(), 1, cells, false);
    // Right is 28 - 20 = 8 and bottom 20 - 19 = 1, measured from the part; left 5 and top 17 are
    // measured from the cell.
    EXPECT_RECT(second->GetMargins(), (KLibRect{5, 17, 8, 1}));
    EXPECT_FALSE(second->GetStretchEdges());
    EXPECT_TRUE(second->GetStretchMiddle());
    // Direct mode reads no stretch region.
    auto direct = ref_ptr<KLibSpritePatternEx>::New(picture.Get(), 1, cells, true);
    EXPECT_RECT(direct->GetMargins(), (KLibRect{0, 0, 0, 0}));
}

}  // namespace sprite_pattern_ex_test

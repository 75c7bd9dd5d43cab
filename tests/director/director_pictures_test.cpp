// The director's picture makers: table numbers to files, the seen mark, the
// fit of smaller 16:9 pictures to the screen, and the cached focus-out
// background.
#include <gtest/gtest.h>

#include <string>

#include "sprite/picture/sprite_bg.h"
#include "tests/director/director_test_support.h"

namespace {

// The picture a sprite shows; empty without one.
ref_ptr<IKBg> Shown(KLibSpriteBg* sprite) {
    // GetBg hands out a reference that the caller has to release. The smart pointer takes its own
    // first and the extra one is dropped after that, so the picture stays alive and its count
    // stays balanced.
    IKBg* picture = nullptr;
    ref_ptr<IKBg> held;
    if (sprite && SUCCEEDED(sprite->GetBg(&picture, nullptr)) && picture) {
        held.ResetCom(picture);
        picture->Release();
    }
    return held;
}

KLibSize SizeOf(const ref_ptr<IKBg>& picture) { return *picture->GetExtent(); }

// Ready runs in the constructor, so the tests of this group start with a usable director.
class DirectorPictures : public DirectorFixture {
protected:
    DirectorPictures() { Ready(); }
};

struct FitCase {
    const char* name;
    KLibSize loaded;
    KLibSize shown;
};

class ScreenFit : public DirectorFixture, public ::testing::WithParamInterface<FitCase> {};

// Both ways to a picture, the event sprite and the background at blur level 0, have to apply the
// same fit. They share one loaded picture, so a single expectation serves for both.
TEST_P(ScreenFit, ResizesOnlySmallerPicturesOfTheScreensProportions) {
    Ready();
    ListPicture("cg", 1, "ev.png");
    ListPicture("bg", 1, "bg.png");
    pictures->files["pic/ev.png"] = SolidPicture(GetParam().loaded.width, GetParam().loaded.height, 0x336699);
    pictures->files["pic/bg.png"] = pictures->files["pic/ev.png"];
    for (ref_ptr<KLibSpriteBg> sprite : {director->CreateCgSprite(1, false, nullptr), director->BlurBackground(1, 0)}) {
        const ref_ptr<IKBg> shown = Shown(sprite.Get());
        ASSERT_TRUE(shown);
        EXPECT_EQ(SizeOf(shown).width, GetParam().shown.width);
        EXPECT_EQ(SizeOf(shown).height, GetParam().shown.height);
        // Comparing widths is enough, because the sizes in the table that change at all change
        // their width. A picture that needs no resize has to be the loaded object itself and not a
        // copy.
        const bool resized = GetParam().loaded.width != GetParam().shown.width;
        EXPECT_EQ(shown.Get() == pictures->files["pic/ev.png"].Get(), !resized);
        // The resize keeps the colour.
        EXPECT_EQ(shown->GetLines()[GetParam().shown.height / 2][GetParam().shown.width / 2] & 0xFFFFFF, 0x336699u);
    }
}

// 1280 x 720 and 640 x 360 are smaller and exactly 16:9, so they grow to the screen. One row more,
// 721, breaks the proportion and the picture stays as it is, like the larger and the square one.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ScreenFit,
    ::testing::Values(FitCase{"Hd", {1280, 720}, {1920, 1080}}, FitCase{"Small", {640, 360}, {1920, 1080}},
                      FitCase{"OneRowMore", {1280, 721}, {1280, 721}}, FitCase{"Screen", {1920, 1080}, {1920, 1080}},
                      FitCase{"Wider", {2400, 1080}, {2400, 1080}}, FitCase{"Square", {600, 600}, {600, 600}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// The suffix needs a dot to go before: "ev01" has none and is loaded without it. With two dots the
// last one counts, so "a.b.png" becomes "a.b_n.png". A null suffix acts like an empty one.
TEST_F(DirectorPictures, TheSuffixGoesBeforeTheLastDot) {
    struct Row {
        const char* file;
        const char* suffix;
        const char* loaded;
    };
    for (const Row& row : {Row{"ev01.png", "_b", "pic/ev01_b.png"}, Row{"ev01", "_b", "pic/ev01"},
                           Row{"ev01.png", "", "pic/ev01.png"}, Row{"ev01.png", nullptr, "pic/ev01.png"},
                           Row{"a.b.png", "_n", "pic/a.b_n.png"}}) {
        ListPicture("cg", 5, row.file);
        // The list of loads grows with each call, so it is emptied to let index 0 mean the load of
        // this row.
        pictures->loads.clear();
        director->LoadCgPicture(5, false, row.suffix);
        ASSERT_EQ(pictures->loads.size(), 1u);
        EXPECT_EQ(pictures->loads[0], row.loaded) << row.file;
        EXPECT_EQ(pictures->flags[0], 5);
    }
}

// The mark is a 1 stored in the global data under "cg/" and the number. It depends on the number
// being listed and on the second argument, not on whether the load succeeds.
TEST_F(DirectorPictures, TheSeenMarkGoesToListedPicturesEvenWhenTheirFileIsMissing) {
    ListPicture("cg", 4, "missing.png");
    // The call that must not mark comes first, since afterwards the mark would already be there
    // and hide a mistake.
    EXPECT_FALSE(director->LoadCgPicture(4, false, nullptr));
    EXPECT_EQ(player->global->GetData("cg/4"), nullptr);
    EXPECT_FALSE(director->LoadCgPicture(4, true, nullptr));
    EXPECT_EQ(player->global->GetLong("cg/4"), 1);

    // An unlisted number: no load, no mark, a sprite without a picture.
    pictures->loads.clear();
    // An unlisted number still gives a sprite, so callers get an object to place even when there
    // is nothing to show on it.
    const ref_ptr<KLibSpriteBg> sprite = director->CreateCgSprite(9, true, nullptr);
    ASSERT_TRUE(sprite);
    EXPECT_FALSE(Shown(sprite.Get()));
    EXPECT_TRUE(pictures->loads.empty());
    EXPECT_EQ(player->global->GetData("cg/9"), nullptr);
    EXPECT_FALSE(Shown(director->BlurBackground(9, 1).Get()));
}

TEST_F(DirectorPictures, AnEntryWithoutFileNameLoadsNothingUseful) {
    // Some other value makes the entry "bg/2" exist without a file name. The load is still tried,
    // with the bare folder as its path, and fails.
    player->scenario->SetLong("bg/2/other", 1);
    EXPECT_FALSE(director->LoadBgPicture(2));
    ASSERT_EQ(pictures->loads.size(), 1u);
    EXPECT_EQ(pictures->loads[0], "pic/");
}

// Level 0 is the loaded picture itself and is not cached. A blurred one is stored under a key of
// picture number and level, so a repeated request returns the same object without a second store.
TEST_F(DirectorPictures, FocusOutPicturesAreCachedPerNumberAndLevel) {
    ListPicture("bg", 3, "bg.png");
    pictures->files["pic/bg.png"] = SolidPicture(1920, 1080, 0x808080);

    const ref_ptr<IKBg> plain = Shown(director->BlurBackground(3, 0).Get());
    EXPECT_EQ(plain.Get(), pictures->files["pic/bg.png"].Get());
    EXPECT_TRUE(pictures->stores.empty());

    const ref_ptr<IKBg> first = Shown(director->BlurBackground(3, 1).Get());
    ASSERT_TRUE(first);
    EXPECT_NE(first.Get(), plain.Get());
    EXPECT_EQ(pictures->stores, (std::vector<std::string>{"boke_bg:3:1"}));
    EXPECT_EQ(Shown(director->BlurBackground(3, 1).Get()).Get(), first.Get());
    EXPECT_EQ(pictures->stores.size(), 1u);

    const ref_ptr<IKBg> second = Shown(director->BlurBackground(3, 2).Get());
    EXPECT_EQ(pictures->stores, (std::vector<std::string>{"boke_bg:3:1", "boke_bg:3:2"}));
    ASSERT_TRUE(second);
    EXPECT_NE(second.Get(), first.Get());
    // A grid of 12 rows by 20 columns is compared. The two levels have separate cache entries and
    // separate pictures, yet their sampled pixels agree.
    for (std::int32_t y = 0; y < 1080; y += 97)
        for (std::int32_t x = 0; x < 1920; x += 101)
            ASSERT_EQ(second->GetLines()[y][x], first->GetLines()[y][x]) << x << "," << y;
}

// The colours tell where each output pixel came from. Anything taken from outside the centre
// rectangle, even a share mixed in by the scaling or the blur at the border, would bring in red.
TEST_F(DirectorPictures, TheFocusOutPictureShowsOnlyTheCentreEnlarged) {
    // Red outside the centre rectangle (221, 124)-(1699, 956), blue inside.
    ref_ptr<IKBg> picture = SolidPicture(1920, 1080, 0xFF0000);
    const KLibRect centre{221, 124, 1699, 956};
    picture->Fill(0x0000FF, &centre);
    ListPicture("bg", 1, "bg.png");
    pictures->files["pic/bg.png"] = picture;

    const ref_ptr<IKBg> blurred = Shown(director->BlurBackground(1, 1).Get());
    ASSERT_TRUE(blurred);
    EXPECT_EQ(SizeOf(blurred).width, 1920);
    EXPECT_EQ(SizeOf(blurred).height, 1080);
    EXPECT_FALSE(blurred->HasAlpha());
    // The mask keeps the red and green bytes, and both must be 0 over the whole picture.
    for (std::int32_t y = 0; y < 1080; ++y)
        for (std::int32_t x = 0; x < 1920; ++x)
            ASSERT_EQ(blurred->GetLines()[y][x] & 0xFFFF00, 0u) << x << "," << y;
    // An entirely black picture would pass the loop above, so the blue in the middle has to be
    // shown as well.
    EXPECT_NE(blurred->GetLines()[540][960] & 0xFF, 0u);
}

}  // namespace

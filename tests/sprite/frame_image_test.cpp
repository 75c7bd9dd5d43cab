// Frame pictures rebuilt at a new size from their "%zoom" layer, compared
// pixel for pixel with the same picture composed by hand from plain blits.
#include <gtest/gtest.h>

#include <string>

#include "sprite/picture/frame_image.h"
#include "tests/sprite/layered_picture_support.h"

namespace {

// Takes over the one reference an out parameter hands back: ResetCom takes a reference for held,
// and the Release then drops the one that came with the pointer. Releasing first could destroy the
// picture before held has it. A null picture gives an empty ref_ptr.
ref_ptr<IKBg> Adopt(IKBg* picture) {
    ref_ptr<IKBg> held;
    held.ResetCom(picture);
    if (picture) picture->Release();
    return held;
}

// A 90 x 60 frame whose "%zoom" middle is (30, 20, 60, 40).
ref_ptr<IKBg> ZoomFrame(const char* option, bool withAlpha = true) {
    // The rect leaves margins of 30 left, 20 top, 90 - 60 = 30 right and 60 - 40 = 20 bottom, the
    // numbers HandFrame has built in; change both together.
    ref_ptr<IKBg> frame = NewPicture(90, 60, withAlpha);
    Paint(*frame, Gradient);
    SetPattern(*frame, 90, 60, 1);
    SetLayerRect(*frame, "LayerInfo/%zoom/0", {30, 20, 60, 40});
    // With a null option the node stays absent, which is a different input from an empty string.
    if (option) InfoOf(*frame).SetString("LayerInfo/%zoom/0/option", option);
    return frame;
}

// With no target size and no clip the slice lands 1:1 with its top-left corner at (x, y).
void Copy(IKBg& to, IKBg& from, const KLibRect& slice, std::int32_t x, std::int32_t y) {
    to.Blt(&from, x, y, 255, &slice, nullptr, nullptr, 0);
}

// The span gives both the position and the target size, so the slice is scaled to fill it in each
// direction on its own.
void StretchTo(IKBg& to, IKBg& from, const KLibRect& slice, const KLibRect& span) {
    const KLibSize size{span.right - span.left, span.bottom - span.top};
    to.Blt(&from, span.left, span.top, 255, &slice, &size, nullptr, 0);
}

// Lays 1:1 copies from the span's top-left corner and passes the span as clip, so the last row and
// column are cut instead of running into the margins. A span from 30 to 280 with a slice 30 wide
// starts tiles at 30, 60 … 270. An empty span draws nothing; an empty slice would keep the loops
// from advancing.
void TileTo(IKBg& to, IKBg& from, const KLibRect& slice, const KLibRect& span) {
    const std::int32_t w = slice.right - slice.left;
    const std::int32_t h = slice.bottom - slice.top;
    for (std::int32_t y = span.top; y < span.bottom; y += h)
        for (std::int32_t x = span.left; x < span.right; x += w) to.Blt(&from, x, y, 255, &slice, nullptr, &span, 0);
}

// The 90 x 60 frame with margins 30, 20, 30, 20 composed by hand at w x h.
std::vector<std::uint32_t> HandFrame(IKBg& frame, std::int32_t w, std::int32_t h, bool stretchEdges,
                                     bool stretchMiddle) {
    // The expected picture takes its alpha setting from the frame, so the comparison with the
    // rebuilt one is like for like.
    ref_ptr<IKBg> expected = NewPicture(w, h, frame.HasAlpha());
    Copy(*expected, frame, {0, 0, 30, 20}, 0, 0);
    Copy(*expected, frame, {60, 0, 90, 20}, w - 30, 0);
    Copy(*expected, frame, {0, 40, 30, 60}, 0, h - 20);
    Copy(*expected, frame, {60, 40, 90, 60}, w - 30, h - 20);
    // Slices and spans pair by index: top, bottom, left, right. At 300 x 200 the top span runs
    // from 30 to 270, so 30 source columns must cover 240.
    const KLibRect edgeSlices[4] = {{30, 0, 60, 20}, {30, 40, 60, 60}, {0, 20, 30, 40}, {60, 20, 90, 40}};
    const KLibRect edgeSpans[4] = {{30, 0, w - 30, 20}, {30, h - 20, w - 30, h}, {0, 20, 30, h - 20}, {w - 30, 20, w, h - 20}};
    for (int i = 0; i < 4; ++i) {
        if (stretchEdges) {
            StretchTo(*expected, frame, edgeSlices[i], edgeSpans[i]);
        } else {
            TileTo(*expected, frame, edgeSlices[i], edgeSpans[i]);
        }
    }
    // The middle needs w above 60 and h above 40. At or below that its span is empty or reversed,
    // so smaller targets have to be composed without this helper.
    const KLibRect middleSlice{30, 20, 60, 40};
    const KLibRect middleSpan{30, 20, w - 30, h - 20};
    if (stretchMiddle) {
        StretchTo(*expected, frame, middleSlice, middleSpan);
    } else {
        TileTo(*expected, frame, middleSlice, middleSpan);
    }
    return PixelsOf(*expected);
}

TEST(ZoomOptionTest, WordsSplitAsTheScanReadsThem) {
    struct Case {
        const char* option;
        bool edges;
        bool middle;
    };
    // A word that merely begins with "false" does not count as false, however long it runs.
    const std::string longFalse = "false" + std::string(2000, 'x');
    // The spaces before the second word are skipped even when there are 1500 of them, and letter
    // case does not matter.
    const std::string longSecond = "true;" + std::string(1500, ' ') + "FaLsE";
    // The first word rules the edges, the second the middle, and whatever is not "false"
    // stretches. Spaces are treated differently by place: skipped before the second word, but part
    // of the first, so " false" and "false " both leave the edges stretched. In the second word a
    // space ends the scan, so "false more" is false.
    const Case cases[] = {
        {"FALSE;False", false, false}, {"false", false, true},       {";false", true, true},
        {"true;  false", true, false}, {"true", true, true},         {"", true, true},
        {"false;", false, true},       {"true;false more", true, false}, {" false;false", true, false},
        {"false ;true", true, true},   {longFalse.c_str(), true, true}, {longSecond.c_str(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.option + "\"");
        const ZoomOption option = ParseZoomOption(c.option);
        EXPECT_EQ(option.stretchEdges, c.edges);
        EXPECT_EQ(option.stretchMiddle, c.middle);
    }
}

TEST(CreateZoomFrameTest, RebuildsEdgesAndMiddleAsTheOptionSays) {
    struct Case {
        const char* option;
        bool edges;
        bool middle;
    };
    // The null row is a frame without an option node; it must behave like "true;true".
    const Case cases[] = {
        {"true;false", true, false},
        {"FALSE;False", false, false},
        {"false", false, true},
        {nullptr, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "no option");
        ref_ptr<IKBg> frame = ZoomFrame(c.option);
        IKBg* out = nullptr;
        // A null part takes the whole frame as the source.
        ASSERT_EQ(CreateZoomFrame(frame.Get(), nullptr, 300, 200, &out), S_OK);
        ref_ptr<IKBg> rebuilt = Adopt(out);
        EXPECT_EQ(rebuilt->GetExtent()->width, 300);
        EXPECT_EQ(rebuilt->GetExtent()->height, 200);
        EXPECT_TRUE(rebuilt->HasAlpha());
        // FirstDifference gives an empty string when the pixels match, so a failure prints where
        // they part.
        EXPECT_EQ(FirstDifference(*rebuilt, HandFrame(*frame, 300, 200, c.edges, c.middle)), "");
    }
}

TEST(CreateZoomFrameTest, TheMiddleTiledFromItsCornerAndCutByItsSpan) {
    ref_ptr<IKBg> frame = ZoomFrame("true;false");
    IKBg* out = nullptr;
    ASSERT_EQ(CreateZoomFrame(frame.Get(), nullptr, 300, 200, &out), S_OK);
    ref_ptr<IKBg> rebuilt = Adopt(out);
    // Tile (i, j) of the middle starts at (30 + 30 i, 20 + 20 j) and shows
    // the source middle from its top-left.
    for (std::int32_t j = 0; j < 8; ++j) {
        // The middle span is 240 x 160, exactly 8 x 8 tiles of 30 x 20, so no tile is cut and both
        // ends of each can be checked.
        for (std::int32_t i = 0; i < 8; ++i) {
            ASSERT_EQ(PixelAt(*rebuilt, 30 + 30 * i, 20 + 20 * j), PixelAt(*frame, 30, 20)) << i << "," << j;
            // The tile's last pixel lies 29 right and 19 down from its first: 30 + 29 = 59 and 20
            // + 19 = 39.
            ASSERT_EQ(PixelAt(*rebuilt, 59 + 30 * i, 39 + 20 * j), PixelAt(*frame, 59, 39)) << i << "," << j;
        }
    }
    // The top edge, 30 x 20, stretched to 240 x 20: each source column eight times.
    EXPECT_EQ(PixelAt(*rebuilt, 30, 0), PixelAt(*frame, 30, 0));
    // Columns 30 to 37 come from source column 30, and 38 is the first from column 31, so this
    // pair pins the step between them.
    EXPECT_EQ(PixelAt(*rebuilt, 37, 5), PixelAt(*frame, 30, 5));
    EXPECT_EQ(PixelAt(*rebuilt, 38, 5), PixelAt(*frame, 31, 5));
    // Corners stay 1:1.
    EXPECT_EQ(PixelAt(*rebuilt, 299, 199), PixelAt(*frame, 89, 59));
}

TEST(CreateZoomFrameTest, ATileThatDoesNotDivideItsSpanIsCutAtTheEnd) {
    ref_ptr<IKBg> frame = ZoomFrame("false;false");
    IKBg* out = nullptr;
    // The middle span is 250 x 165: eight tiles and 10 columns over across, eight tiles and 5 rows
    // over down.
    ASSERT_EQ(CreateZoomFrame(frame.Get(), nullptr, 310, 205, &out), S_OK);
    ref_ptr<IKBg> rebuilt = Adopt(out);
    EXPECT_EQ(FirstDifference(*rebuilt, HandFrame(*frame, 310, 205, false, false)), "");
    // The ninth middle column starts at 270 and is cut at 280.
    EXPECT_EQ(PixelAt(*rebuilt, 279, 20), PixelAt(*frame, 39, 20));
    // Column 280 already belongs to the right edge, whose slice starts at source column 60. A tile
    // that was not cut would show source column 40 here.
    EXPECT_EQ(PixelAt(*rebuilt, 280, 20), PixelAt(*frame, 60, 20));
}

TEST(CreateZoomFrameTest, MarginsLargerThanTheTargetStillCopyTheCorners) {
    for (const char* option : {"true;true", "false;false"}) {
        SCOPED_TRACE(option);
        ref_ptr<IKBg> frame = ZoomFrame(option);
        IKBg* out = nullptr;
        // The margins add up to 60 x 40, more than the 40 x 30 target, so the spans between them
        // are reversed and neither edges nor middle are drawn, whichever option is set.
        ASSERT_EQ(CreateZoomFrame(frame.Get(), nullptr, 40, 30, &out), S_OK);
        ref_ptr<IKBg> rebuilt = Adopt(out);
        ref_ptr<IKBg> expected = NewPicture(40, 30, true);
        // The right corners start at 40 - 30 = 10 and the lower ones at 30 - 20 = 10, so all four
        // overlap in columns 10 to 29 and rows 10 to 19. The order of these copies therefore
        // decides the result and has to match the code under test.
        Copy(*expected, *frame, {0, 0, 30, 20}, 0, 0);
        Copy(*expected, *frame, {60, 0, 90, 20}, 10, 0);
        Copy(*expected, *frame, {0, 40, 30, 60}, 0, 10);
        Copy(*expected, *frame, {60, 40, 90, 60}, 10, 10);
        EXPECT_EQ(FirstDifference(*rebuilt, PixelsOf(*expected)), "");
    }
}

TEST(CreateZoomFrameTest, WithoutAZoomLayerThePartIsStretched) {
    ref_ptr<IKBg> plain = NewPicture(40, 20, false);
    Paint(*plain, Gradient);
    // Gives the picture an info tree without a zoom layer. Without a tree CreateZoomFrame returns
    // E_FAIL, as the bare picture below shows.
    InfoOf(*plain);
    const KLibRect part{10, 0, 30, 20};
    IKBg* out = nullptr;
    ASSERT_EQ(CreateZoomFrame(plain.Get(), &part, 60, 40, &out), S_OK);
    ref_ptr<IKBg> rebuilt = Adopt(out);
    EXPECT_FALSE(rebuilt->HasAlpha());
    ref_ptr<IKBg> expected = NewPicture(60, 40, false);
    // The 20 x 20 part fills the whole target, three times as wide and twice as high, with no
    // margins kept.
    StretchTo(*expected, *plain, part, {0, 0, 60, 40});
    EXPECT_EQ(FirstDifference(*rebuilt, PixelsOf(*expected)), "");

    // A "%zoom" rect of the wrong kind is no zoom layer either.
    InfoOf(*plain).SetString("LayerInfo/%zoom/0/rect", "1 2 3 4");
    ASSERT_EQ(CreateZoomFrame(plain.Get(), &part, 60, 40, &out), S_OK);
    // The reference from the first call is already held by rebuilt, so out can be reused; the
    // temporary from Adopt lives until the comparison is done.
    EXPECT_EQ(FirstDifference(*Adopt(out), PixelsOf(*expected)), "");
}

TEST(CreateZoomFrameTest, FailsWithoutInfoTreeOrSize) {
    ref_ptr<IKBg> bare = NewPicture(40, 20, false);
    // A marker address that is compared but not dereferenced: a failing call must leave the out
    // pointer as it was, not set it to null.
    IKBg* out = reinterpret_cast<IKBg*>(0x1);
    EXPECT_EQ(CreateZoomFrame(bare.Get(), nullptr, 60, 40, &out), E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<IKBg*>(0x1));
    ref_ptr<IKBg> frame = ZoomFrame("true");
    EXPECT_EQ(CreateZoomFrame(frame.Get(), nullptr, 0, 40, &out), E_FAIL);
    EXPECT_EQ(CreateZoomFrame(nullptr, nullptr, 10, 10, &out), E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<IKBg*>(0x1));
}

TEST(StretchFrameImageTest, ASourcePartPastThePictureIsCutInProportion) {
    ref_ptr<IKBg> source = NewPicture(10, 10, true);
    Paint(*source, Gradient);
    // The part is twice the picture's width; its left half is the picture.
    const KLibRect part{0, 0, 20, 10};
    IKBg* out = nullptr;
    // With all margins zero the middle is the whole target. The part is cut from 20 columns to 10,
    // so the target width shrinks by the same half, from 40 to 20, and the rest stays as a new
    // picture has it.
    ASSERT_EQ(StretchFrameImage(source.Get(), &part, 40, 20, 0, 0, 0, 0, true, true, &out), S_OK);
    ref_ptr<IKBg> rebuilt = Adopt(out);
    ref_ptr<IKBg> expected = NewPicture(40, 20, true);
    StretchTo(*expected, *source, {0, 0, 10, 10}, {0, 0, 20, 20});
    EXPECT_EQ(FirstDifference(*rebuilt, PixelsOf(*expected)), "");

    // A part wholly outside draws nothing.
    const KLibRect outside{50, 50, 60, 60};
    // The call still succeeds and hands out a full 8 x 8 picture, whose 64 pixels are all zero.
    ASSERT_EQ(StretchFrameImage(source.Get(), &outside, 8, 8, 2, 2, 2, 2, false, true, &out), S_OK);
    EXPECT_EQ(FirstDifference(*Adopt(out), std::vector<std::uint32_t>(64, 0u)), "");
}

TEST(CreateFrameBgTest, HoldsTheResizedPictureOrNothing) {
    ref_ptr<IKBg> frame = ZoomFrame("true");
    ref_ptr<IKBg> out;
    // The margins are passed in directly here and equal those of the "%zoom" rect, so HandFrame
    // serves as the expectation again.
    CreateFrameBg(out, frame.Get(), nullptr, 120, 80, 30, 20, 30, 20, true, true);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetExtent()->width, 120);
    EXPECT_EQ(FirstDifference(*out, HandFrame(*frame, 120, 80, true, true)), "");
    // A negative width empties the holder; the picture from the call before must not stay in it.
    CreateFrameBg(out, frame.Get(), nullptr, -1, 80, 30, 20, 30, 20, true, true);
    EXPECT_FALSE(out);
}

}  // namespace

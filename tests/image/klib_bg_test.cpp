// The picture object: its storage, its non-drawing operations, the one-time
// set-up it runs and the blend tables.
#include "image/klib_bg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "image/blend_tables.h"
#include "pixel/pixel_library.h"
#include "platform/present/draw_context.h"
#include "platform/system/memory_pages.h"
#include "tests/fixtures/null_picture.h"
#include "tests/image/picture_test_support.h"

namespace {

void ExpectEmpty(IKBg& picture) {
    // Starting at -1 shows that GetSize writes the zeros itself and does not just leave the
    // variables alone.
    std::int32_t width = -1;
    std::int32_t height = -1;
    EXPECT_EQ(picture.GetSize(&width, &height), S_OK);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // An empty picture hands out null for the pixels, the row table and the draw context, so code
    // that draws has to check for it.
    EXPECT_EQ(picture.GetPixels(), nullptr);
    EXPECT_EQ(picture.GetLines(), nullptr);
    EXPECT_EQ(picture.GetPitch(), 0);
    EXPECT_EQ(picture.GetExtent()->width, 0);
    EXPECT_EQ(picture.GetExtent()->height, 0);
    EXPECT_EQ(picture.GetRect()->right, 0);
    EXPECT_EQ(picture.GetRect()->bottom, 0);
    EXPECT_EQ(picture.GetDC(), nullptr);
    EXPECT_EQ(picture.GetBitmap(), nullptr);
}

TEST(PictureTest, ANewPictureIsEmpty) {
    ref_ptr<IKBg> picture = NewPicture();
    ExpectEmpty(*picture);
    EXPECT_FALSE(picture->HasAlpha());
    EXPECT_EQ(picture->GetTag(), -1);
    // Filling needs pixels: without them the answer is a failure, even for the whole-picture fill
    // that a null rectangle asks for.
    EXPECT_EQ(picture->Fill(0xFFFFFFFF, nullptr), E_FAIL);
    std::int32_t count = -1;
    EXPECT_EQ(picture->GetNumInfo(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(picture->GetInfoNode(), nullptr);
    picture->SetTag(7);
    EXPECT_EQ(picture->GetTag(), 7);
}

TEST(PictureTest, AHeapPictureIsOneAlignedBlockOfZeroRows) {
    ref_ptr<IKBg> picture = NewPicture();
    // Called before there are pixels, so it has nothing to fill; the picture made next must not be
    // affected by it.
    picture->Fill(0, nullptr);
    ASSERT_EQ(picture->Create(4, 3, true, false), S_OK);
    EXPECT_TRUE(picture->HasAlpha());
    // The pitch counts bytes: 4 pixels of 4 bytes.
    EXPECT_EQ(picture->GetPitch(), 16);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(picture->GetPixels()) % 16, 0u);
    EXPECT_EQ(PixelsOf(*picture), std::vector<std::uint32_t>(12, 0));
    // The row table is compared through byte pointers, because the pitch is in bytes: row 2 lies
    // 32 bytes after the first pixel.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(reinterpret_cast<std::uint8_t*>(picture->GetLines()[y]),
                  reinterpret_cast<std::uint8_t*>(picture->GetPixels()) + 16 * y);
    EXPECT_EQ(picture->GetExtent()->width, 4);
    EXPECT_EQ(picture->GetExtent()->height, 3);
    // Right and bottom are exclusive, so they equal the width and height.
    const KLibRect rect = *picture->GetRect();
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 4);
    EXPECT_EQ(rect.bottom, 3);
    EXPECT_EQ(picture->GetDC(), nullptr);
    EXPECT_EQ(picture->GetBitmap(), nullptr);
}

// Frame-sized pictures take their block another way (aligned to large
// pages and cleared by hand): a new one is still one aligned block of zero
// rows, also where the block of a picture painted and let go comes back.
TEST(PictureTest, AFrameSizedPictureIsOneAlignedBlockOfZeroRowsEvenAfterAnother) {
    constexpr std::int32_t kWidth = 1920;
    constexpr std::int32_t kHeight = 1080;
    // The first round leaves its pixels white and frees them when the reference goes out of scope;
    // the second may then be given the same memory and must still find zeros.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ref_ptr<IKBg> picture = NewPicture();
        ASSERT_EQ(picture->Create(kWidth, kHeight, false, false), S_OK);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(picture->GetPixels()) % 16, 0u);
        EXPECT_EQ(picture->GetPitch(), kWidth * 4);
        // ASSERT stops at the first bad row instead of reporting up to 1080 of them.
        for (int y = 0; y < kHeight; ++y)
            ASSERT_EQ(picture->GetLines()[y], picture->GetPixels() + static_cast<std::size_t>(y) * kWidth);
        const std::vector<std::uint32_t> pixels = PixelsOf(*picture);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), static_cast<std::ptrdiff_t>(pixels.size()));
        // Dirties the block for the round that follows.
        picture->Fill(0xFFFFFFFFu, nullptr);
    }
}

std::size_t NonZeroPixels(KLibBg& picture) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    picture.GetSize(&width, &height);
    const std::uint32_t* pixels = picture.GetPixels();
    // Walks the block as one run of width * height pixels, relying on rows without padding. It
    // reads the whole block and can make its pages resident, so a check of resident pages has to
    // come before it.
    return static_cast<std::size_t>(
        std::count_if(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                      [](std::uint32_t pixel) { return pixel != 0; }));
}

// Once the program keeps large blocks apart (the game does at its entry), a
// frame-sized picture takes zero pages of its own from the system: it starts
// zeroed without a page touched, however it is made, also after pictures
// drawn on and freed, made again at a new size or cropped; a smaller one
// comes from the heap as before.
TEST(PictureTest, AFrameSizedPictureStartsZeroedOnPagesNothingTouched) {
    // Has to come before the first Create below, since it changes how large blocks are obtained.
    platform::KeepLargeBlocksApart();
    struct Step {
        const char* what;
        std::int32_t width, height;
        bool drawFirst;   // fill the picture before it is made again
        bool cropFirst;   // crop it in place before it is made again
        bool untouched;   // no page of the new block is resident
    };
    // The steps run in order on one picture, and each starts from what the previous one left.
    // Making it again at the same size keeps the block and clears it, so its pages have been
    // touched; a new size brings a new block.
    const Step steps[] = {
        {"fresh", 1920, 1080, false, false, true},
        {"again after drawing, a new size", 1920, 1088, true, false, true},
        {"again at the same size after drawing", 1920, 1088, true, false, false},
        {"again after a crop", 1280, 1440, true, true, true},
        {"small, from the heap", 200, 100, true, false, false},
        {"again frame-sized after the small one", 1920, 1080, true, false, true},
    };
    auto picture = ref_ptr<KLibBg>::New();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The first step has no pixels yet, so there is nothing to draw on or crop.
        if (picture->GetPixels() && step.drawFirst) picture->Fill(0xFF336699u, nullptr);
        if (picture->GetPixels() && step.cropFirst) {
            // Leaves a picture of 992 x 892, so the Create that follows meets a size and a block
            // the crop has changed.
            ASSERT_EQ(picture->CropInPlace({8, 8, 1000, 900}), S_OK);
        }
        ASSERT_EQ(picture->Create(step.width, step.height, true, false), S_OK);
        const std::size_t bytes = static_cast<std::size_t>(step.width) * static_cast<std::size_t>(step.height) * 4;
        if (step.untouched) {
            // Asked before the pixels are counted, because that count reads the block and would
            // disturb the answer.
            EXPECT_EQ(platform::ResidentBytesForTesting(picture->GetPixels(), bytes), 0u);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(picture->GetPixels()) % platform::kLargePageBytes, 0u);
        }
        EXPECT_EQ(NonZeroPixels(*picture), 0u);
    }
}

// Cropping in place keeps the rectangle's pixels, row by row at the new
// pitch, in one aligned block; a small picture and a frame-sized one (whose
// block is large-page aligned) alike. A rectangle not inside, or a picture
// with a draw context, is refused and left as it was.
TEST(PictureTest, CropInPlaceKeepsTheRectanglesPixelsAtTheNewPitch) {
    struct Case {
        std::int32_t width, height;
        KLibRect keep;
    };
    // An inner rectangle, the whole picture, its last pixel alone, one full row, and a frame-sized
    // crop that takes 5 or 6 pixels off each side.
    const Case cases[] = {
        {9, 7, {2, 1, 7, 6}},        {9, 7, {0, 0, 9, 7}},        {9, 7, {8, 6, 9, 7}},
        {9, 7, {0, 3, 9, 4}},        {1931, 1091, {5, 5, 1925, 1085}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto picture = ref_ptr<KLibBg>::New();
        ASSERT_EQ(picture->Create(c.width, c.height, false, false), S_OK);
        // Every pixel gets its own value, since x stays below 4096; a row or column that ends up
        // in the wrong place therefore shows.
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < c.width; ++x)
                picture->GetLines()[y][x] = static_cast<std::uint32_t>(y * 4096 + x);
        ASSERT_EQ(picture->CropInPlace(c.keep), S_OK);
        const std::int32_t width = c.keep.right - c.keep.left;
        const std::int32_t height = c.keep.bottom - c.keep.top;
        EXPECT_EQ(picture->GetExtent()->width, width);
        EXPECT_EQ(picture->GetExtent()->height, height);
        EXPECT_EQ(picture->GetRect()->right, width);
        EXPECT_EQ(picture->GetRect()->bottom, height);
        EXPECT_EQ(picture->GetPitch(), width * 4);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(picture->GetPixels()) % 16, 0u);
        // For the first case the new pixel (0, 0) must hold 1 * 4096 + 2 = 4098, the old pixel (2,
        // 1).
        std::int32_t wrong = 0;
        for (std::int32_t y = 0; y < height; ++y) {
            ASSERT_EQ(picture->GetLines()[y], picture->GetPixels() + static_cast<std::size_t>(y) * width);
            for (std::int32_t x = 0; x < width; ++x)
                if (picture->GetLines()[y][x] !=
                    static_cast<std::uint32_t>((y + c.keep.top) * 4096 + x + c.keep.left))
                    ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
    auto picture = ref_ptr<KLibBg>::New();
    ASSERT_EQ(picture->Create(9, 7, false, false), S_OK);
    // Past the left edge, past the right, past the bottom, and a rectangle without width.
    for (const KLibRect bad : {KLibRect{-1, 0, 3, 3}, KLibRect{0, 0, 10, 3}, KLibRect{0, 0, 3, 8}, KLibRect{3, 3, 3, 5}})
        EXPECT_EQ(picture->CropInPlace(bad), E_INVALIDARG);
    EXPECT_EQ(picture->GetExtent()->width, 9);
    auto withContext = ref_ptr<KLibBg>::New();
    ASSERT_EQ(withContext->Create(9, 7, false, true), S_OK);
    // A draw context holds the pixel pointer, the pitch and the size, all of which a crop would
    // change, so the picture refuses and keeps its 9 pixels of width.
    EXPECT_EQ(withContext->CropInPlace(KLibRect{0, 0, 3, 3}), E_FAIL);
    EXPECT_EQ(withContext->GetExtent()->width, 9);
}

TEST(PictureTest, ADrawContextCoversThePixelsTopRowFirst) {
    ref_ptr<IKBg> picture = NewPicture();
    ASSERT_EQ(picture->Create(4, 3, false, true), S_OK);
    platform::DrawContext* context = picture->GetDC();
    ASSERT_NE(context, nullptr);
    // The bitmap and the draw context are one object here; callers that ask for either get the
    // same pointer.
    EXPECT_EQ(picture->GetBitmap(), static_cast<void*>(context));
    EXPECT_EQ(context->pixels, picture->GetPixels());
    // The context starts at row 0, so it runs top to bottom without a negative pitch.
    EXPECT_EQ(context->pixels, picture->GetLines()[0]);
    EXPECT_EQ(context->pitch, 16);
    EXPECT_EQ(context->width, 4);
    EXPECT_EQ(context->height, 3);
    EXPECT_FALSE(picture->HasAlpha());
    EXPECT_EQ(PixelsOf(*picture), std::vector<std::uint32_t>(12, 0));
}

// One row of the table. The flag makes the creation of the draw context fail, which reaches the
// path where the size is fine but the picture still cannot be completed.
struct FailedCreation {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    bool drawContextFails;
    HRESULT expected;
};

class FailedCreationTest : public ::testing::TestWithParam<FailedCreation> {};

TEST_P(FailedCreationTest, LeavesThePictureEmpty) {
    const FailedCreation& c = GetParam();
    // The picture starts with pixels and a context, so the emptiness checked below shows that a
    // failed Create lets go of the old contents too.
    ref_ptr<IKBg> picture = NewPicture(3, 3, true, true);
    // Armed after the picture above is made; otherwise that picture's own context would use up the
    // one failure.
    platform::FailDrawContextCreationsForTesting(c.drawContextFails ? 1 : 0);
    EXPECT_EQ(picture->Create(c.width, c.height, true, true), c.expected);
    // Disarmed at once, so that a Create that never got as far as the context cannot pass the
    // failure on to a later test.
    platform::FailDrawContextCreationsForTesting(0);
    ExpectEmpty(*picture);
    EXPECT_EQ(picture->Fill(0, nullptr), E_FAIL);
}

// 65536 x 16384 x 4 bytes (+ 7) is past 2^32 - 1.
INSTANTIATE_TEST_SUITE_P(Create, FailedCreationTest,
                         ::testing::Values(FailedCreation{"ZeroWidth", 0, 5, false, kBgBadSize},
                                           FailedCreation{"ZeroHeight", 5, 0, false, kBgBadSize},
                                           FailedCreation{"NegativeWidth", -1, 5, false, kBgBadSize},
                                           FailedCreation{"Past32Bits", 65536, 16384, false, kBgNoStorage},
                                           FailedCreation{"Past32BitsTall", 1, 0x40000000, false, kBgNoStorage},
                                           FailedCreation{"NoDrawContext", 4, 4, true, kBgNoStorage},
                                           FailedCreation{"NoDrawContextAtTheSameSize", 3, 3, true, kBgNoStorage}),
                         [](const auto& info) { return info.param.name; });

TEST(PictureTest, ResizeKeepsPixelsAtTheSameSizeAndClearsThemOtherwise) {
    ref_ptr<IKBg> picture = NewPicture(3, 2, true, true);
    picture->Fill(0x12345678, nullptr);
    // Resize to the present size leaves the pixels alone, unlike Create, which clears them.
    EXPECT_EQ(picture->Resize(3, 2), S_OK);
    EXPECT_EQ(PixelsOf(*picture), std::vector<std::uint32_t>(6, 0x12345678));
    EXPECT_EQ(picture->Resize(2, 5), S_OK);
    // 2 x 5 is a new block of 10 zero pixels; nothing of the old picture is carried over or
    // scaled.
    EXPECT_EQ(PixelsOf(*picture), std::vector<std::uint32_t>(10, 0));
    EXPECT_TRUE(picture->HasAlpha());
    EXPECT_NE(picture->GetDC(), nullptr);
    // A refused size still costs the picture its contents: it is left empty and not at 2 x 5.
    EXPECT_EQ(picture->Resize(0, 5), kBgBadSize);
    ExpectEmpty(*picture);
}

// Made again at its size, a picture keeps its block but is cleared, takes the
// new flags and a fresh draw context (or none), as a new picture would.
TEST(PictureTest, CreateAtTheSameSizeKeepsTheBlockClearedWithTheNewFlags) {
    struct Case {
        bool contextBefore, contextAfter;
    };
    // The four changes between having a draw context and having none, because the block has to
    // survive each of them.
    for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "context " << c.contextBefore << " -> " << c.contextAfter);
        ref_ptr<IKBg> picture = NewPicture(3, 2, false, c.contextBefore);
        picture->Fill(0x12345678, nullptr);
        const std::uint32_t* pixels = picture->GetPixels();
        ASSERT_EQ(picture->Create(3, 2, true, c.contextAfter), S_OK);
        // The address is compared, which shows that the block was reused and not replaced by
        // another zeroed one.
        EXPECT_EQ(picture->GetPixels(), pixels);
        EXPECT_EQ(PixelsOf(*picture), std::vector<std::uint32_t>(6, 0));
        EXPECT_TRUE(picture->HasAlpha());
        // Asserted, because the block below reads through the context pointer.
        ASSERT_EQ(picture->GetDC() != nullptr, c.contextAfter);
        if (c.contextAfter) {
            // The new context has to refer to the block that was kept.
            EXPECT_EQ(picture->GetDC()->pixels, pixels);
            EXPECT_EQ(picture->GetDC()->width, 3);
            EXPECT_EQ(picture->GetDC()->height, 2);
        }
        // Resize keeps the flags it was made with.
        EXPECT_EQ(picture->Resize(4, 4), S_OK);
        EXPECT_EQ(picture->GetDC() != nullptr, c.contextAfter);
    }
}

// A new block comes zeroed even where the heap hands back one just freed
// with other pixels in it (small blocks, and frame-sized ones once the heap
// keeps them).
TEST(PictureTest, ABlockMadeAfterAFreedOneOfItsSizeIsZero) {
    // 64 x 64 takes 16,384 bytes and 1280 x 720 takes 3,686,400, so two quite different sizes of
    // allocation are covered.
    for (const KLibSize size : {KLibSize{64, 64}, KLibSize{1280, 720}}) {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
        // Several rounds, since the heap may hand a freed block back only after the first one.
        for (int round = 0; round < 3; ++round) {
            ref_ptr<IKBg> used = NewPicture(size.width, size.height, false);
            used->Fill(0xFFFFFFFFu, nullptr);
            // Dropping the reference before the next picture is made gives the heap the chance to
            // reuse exactly this block; held to the end of the round it could not come back.
            used.Reset();
            ref_ptr<IKBg> fresh = NewPicture();
            ASSERT_EQ(fresh->Create(size.width, size.height, false, false), S_OK);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fresh->GetPixels()) % 16, 0u);
            const std::vector<std::uint32_t> pixels = PixelsOf(*fresh);
            EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), static_cast<std::ptrdiff_t>(pixels.size()));
        }
    }
}

// One change of the flag, with the pixel expected afterwards; the colour bytes are the same in all
// four rows.
struct AlphaSwitch {
    const char* name;
    bool before;
    bool after;
    std::uint32_t expected;  // from the pixel 0x80A1B2C3
};

class AlphaSwitchTest : public ::testing::TestWithParam<AlphaSwitch> {};

TEST_P(AlphaSwitchTest, ChangesOnlyByte3AndOnlyWhenTheFlagChanges) {
    const AlphaSwitch& c = GetParam();
    ref_ptr<IKBg> picture = PictureOf(3, 2, c.before, 0x80A1B2C3);
    EXPECT_EQ(picture->SetAlpha(c.after), S_OK);
    EXPECT_EQ(picture->HasAlpha(), c.after);
    EXPECT_EQ(PixelsOf(*picture), std::vector<std::uint32_t>(6, c.expected));
}

// Turning alpha on makes the pixels opaque: 0x80 becomes 0xFF. Turning it off clears the byte to
// 0. Setting the flag it already has leaves 0x80 alone, so a repeated call does not wipe out alpha
// that was painted in between.
INSTANTIATE_TEST_SUITE_P(SetAlpha, AlphaSwitchTest,
                         ::testing::Values(AlphaSwitch{"On", false, true, 0xFFA1B2C3},
                                           AlphaSwitch{"Off", true, false, 0x00A1B2C3},
                                           AlphaSwitch{"OnAgain", true, true, 0x80A1B2C3},
                                           AlphaSwitch{"OffAgain", false, false, 0x80A1B2C3}),
                         [](const auto& info) { return info.param.name; });

TEST(PictureTest, SetAlphaOnAnEmptyPictureOnlyStoresTheFlag) {
    ref_ptr<IKBg> picture = NewPicture();
    // There are no pixels to rewrite, yet this counts as success and not as a failure the way Fill
    // does.
    EXPECT_EQ(picture->SetAlpha(true), S_OK);
    EXPECT_TRUE(picture->HasAlpha());
}

// The rectangle to fill and the pixels it should reach in a 4 x 3 picture, given as points so that
// the expectation does not repeat the clipping under test.
struct RectFill {
    const char* name;
    KLibRect rect;
    std::vector<KLibPoint> filled;
};

class RectFillTest : public ::testing::TestWithParam<RectFill> {};

TEST_P(RectFillTest, WritesAllFourBytesOfExactlyThePixelsInside) {
    const RectFill& c = GetParam();
    ref_ptr<IKBg> picture = NewPicture(4, 3, false);
    // Succeeds for the rectangles that cover nothing as well; being clipped away is not an error.
    // The picture has no alpha flag, yet byte 3 is written too.
    EXPECT_EQ(picture->Fill(0x80FF4020, &c.rect), S_OK);
    std::vector<std::uint32_t> expected(12, 0);
    // Row by row at four pixels a row: the point (3, 2) is element 11.
    for (const KLibPoint& p : c.filled) expected[std::size_t(p.y * 4 + p.x)] = 0x80FF4020;
    EXPECT_EQ(FirstDifference(*picture, expected), "");
}

INSTANTIATE_TEST_SUITE_P(
    Fill, RectFillTest,
    ::testing::Values(RectFill{"Inside", {1, 1, 3, 2}, {{1, 1}, {2, 1}}},
                      RectFill{"NoRows", {1, 2, 3, 2}, {}},
                      RectFill{"Inverted", {3, 0, 1, 2}, {}},
                      RectFill{"OverTheTopLeft", {-2, -2, 2, 2}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
                      RectFill{"OverTheBottomRight", {3, 2, 100, 100}, {{3, 2}}},
                      RectFill{"Outside", {4, 0, 8, 3}, {}},
                      RectFill{"FarOutside", {INT32_MIN, INT32_MIN, INT32_MAX, -1}, {}},
                      RectFill{"WholeRows", {0, 1, 4, 2}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
                      RectFill{"WholeRowsFromWiderThanThePicture",
                               {-5, 1, 9, 9},
                               {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}}),
    [](const auto& info) { return info.param.name; });

TEST(PictureTest, CopyFromAnotherSizeMakesAHeapPictureOfTheSourcesSize) {
    ref_ptr<IKBg> source = NewPicture(2, 2, true);
    // The factors 1 to 4 give four different pixels, so swapped rows or columns would show: (1, 1)
    // is 0x04080C10.
    Paint(*source, [](std::int32_t x, std::int32_t y) { return 0x01020304u * std::uint32_t(1 + x + 2 * y); });
    ref_ptr<IKBg> copy = NewPicture(4, 4, false, true);
    EXPECT_EQ(copy->CopyFrom(source.Get()), S_OK);
    EXPECT_EQ(copy->GetExtent()->width, 2);
    EXPECT_EQ(copy->GetExtent()->height, 2);
    EXPECT_TRUE(copy->HasAlpha());
    // The old picture had a draw context and the copy has none: with a new size the storage is
    // made afresh, on the heap.
    EXPECT_EQ(copy->GetDC(), nullptr);
    EXPECT_EQ(PixelsOf(*copy), PixelsOf(*source));
}

TEST(PictureTest, CopyFromTheSameSizeKeepsTheStorageAndTheDrawContext) {
    ref_ptr<IKBg> source = PictureOf(3, 2, false, 0x00ABCDEF);
    ref_ptr<IKBg> copy = NewPicture(3, 2, true, true);
    // Kept to compare addresses: callers may hold these pointers, and a copy of the same size must
    // not invalidate them.
    const std::uint32_t* pixels = copy->GetPixels();
    platform::DrawContext* context = copy->GetDC();
    EXPECT_EQ(copy->CopyFrom(source.Get()), S_OK);
    EXPECT_EQ(copy->GetPixels(), pixels);
    EXPECT_EQ(copy->GetDC(), context);
    // The flag comes from the source even when the storage stays.
    EXPECT_FALSE(copy->HasAlpha());
    EXPECT_EQ(PixelsOf(*copy), std::vector<std::uint32_t>(6, 0x00ABCDEF));
}

TEST(PictureTest, CopyFromItselfChangesNothing) {
    ref_ptr<IKBg> picture = PictureOf(3, 2, true, 0x11223344);
    // A copy that released its storage before reading the source would lose the pixels here.
    EXPECT_EQ(picture->CopyFrom(picture.Get()), S_OK);
    EXPECT_TRUE(picture->HasAlpha());
    EXPECT_EQ(PixelsOf(*picture), std::vector<std::uint32_t>(6, 0x11223344));
}

TEST(PictureTest, CopyFromAnEmptyPictureEmptiesThePicture) {
    ref_ptr<IKBg> empty = NewPicture();
    ref_ptr<IKBg> picture = PictureOf(3, 2, true, 0x11223344);
    // Copying nothing is a success that empties the target and takes over the source's flag, which
    // is why alpha goes from true to false. A null source is a failure instead.
    EXPECT_EQ(picture->CopyFrom(empty.Get()), S_OK);
    ExpectEmpty(*picture);
    EXPECT_FALSE(picture->HasAlpha());
    ref_ptr<IKBg> alsoEmpty = NewPicture();
    EXPECT_EQ(alsoEmpty->CopyFrom(empty.Get()), S_OK);
    ExpectEmpty(*alsoEmpty);
    EXPECT_EQ(picture->CopyFrom(nullptr), E_FAIL);
}

// A picture that only reports a size: one the copy cannot be made at.
class SizeOnlyPicture final : public NullPicture {
public:
    SizeOnlyPicture(std::int32_t width, std::int32_t height) : m_width(width), m_height(height) {}
    HRESULT GetSize(std::int32_t* width, std::int32_t* height) override {
        *width = m_width;
        *height = m_height;
        return S_OK;
    }
    // Answers true so that the test below can tell whether a failed copy took the source's flag
    // anyway.
    bool HasAlpha() override { return true; }

private:
    std::int32_t m_width, m_height;
};

// The copy cannot be made at the source's size: Create's failure, and an
// empty picture rather than an empty "copy" reported as made.
TEST(PictureTest, CopyFromASourceTooLargeToCopyAnswersCreatesFailure) {
    struct Case {
        const char* name;
        std::int32_t width, height;
    };
    // Both sizes come to 2^30 pixels, or 2^32 bytes, one past the largest 32-bit number; one is
    // wide and one tall, so neither side alone decides.
    for (const Case& c : {Case{"past 32 bits", 65536, 16384}, Case{"past 32 bits tall", 1, 0x40000000}}) {
        ref_ptr<IKBg> source = ref_ptr<SizeOnlyPicture>::New(c.width, c.height);
        ref_ptr<IKBg> picture = PictureOf(3, 2, false, 0x11223344);
        // The target is emptied although the copy failed, so the old pixels are gone; callers must
        // look at the result.
        EXPECT_EQ(picture->CopyFrom(source.Get()), kBgNoStorage) << c.name;
        ExpectEmpty(*picture);
        EXPECT_FALSE(picture->HasAlpha()) << c.name;
    }
}

TEST(PictureTest, DestroyKeepsTheTagTheFlagsAndTheInfo) {
    ref_ptr<IKBg> picture = NewPicture(3, 2, true, true);
    picture->SetTag(9);
    // A null value still makes an entry, which the count of 1 below shows.
    picture->SetInfo("name", nullptr);
    // Releases the pixels and the draw context but not the picture, which can be sized again
    // afterwards.
    picture->Destroy();
    ExpectEmpty(*picture);
    EXPECT_EQ(picture->GetTag(), 9);
    EXPECT_TRUE(picture->HasAlpha());
    std::int32_t count = 0;
    picture->GetNumInfo(&count);
    EXPECT_EQ(count, 1);
    // The device-context flag stays too: a resize makes a draw context again.
    EXPECT_EQ(picture->Resize(2, 2), S_OK);
    EXPECT_NE(picture->GetDC(), nullptr);
}

// Stowing keeps a picture's pixels as runs while it lies idle: the block
// goes, the size, flags and info stay, and unstowing gives back every pixel
// as it was, whether the runs go on across rows or not. Pixels that do not
// repeat enough, a small picture and one with a draw context keep their
// block untouched.
TEST(PictureStowTest, IdlePixelsComeBackAsTheyWereOrStayWhenTheyDoNotRepeat) {
    platform::KeepLargeBlocksApart();
    // The drawing function and whether its pixels are expected to be stowed. The draw-context flag
    // is separate, because a context prevents stowing even for one plain colour.
    struct Case {
        const char* what;
        std::int32_t width, height;
        bool useDeviceContext;
        std::function<std::uint32_t(std::int32_t, std::int32_t)> colour;
        bool stowed;
    };
    // In the second case a band is 500 pixels and a row 333, so the first band ends in row 1 after
    // 167 pixels; runs have to continue across row ends. The noise changes from pixel to pixel and
    // leaves no runs worth keeping.
    const Case cases[] = {
        {"frame-sized, a panel over transparent", 1920, 1080, false,
         [](std::int32_t x, std::int32_t y) { return x >= 100 && x < 900 && y >= 700 ? 0xC0203040u : 0u; }, true},
        {"odd width, bands running across rows", 333, 999, false,
         [](std::int32_t x, std::int32_t y) { return 0xFF000000u | static_cast<std::uint32_t>((y * 333 + x) / 500); },
         true},
        {"one colour", 640, 480, false, [](std::int32_t, std::int32_t) { return 0xFF336699u; }, true},
        {"noise", 512, 512, false,
         [](std::int32_t x, std::int32_t y) { return static_cast<std::uint32_t>(x * 2654435761u ^ y * 40503u); },
         false},
        {"below the stowable size", 100, 100, false, [](std::int32_t, std::int32_t) { return 0xFF336699u; }, false},
        {"with a draw context", 640, 480, true, [](std::int32_t, std::int32_t) { return 0xFF336699u; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = ref_ptr<KLibBg>::New();
        ASSERT_EQ(picture->Create(c.width, c.height, true, c.useDeviceContext), S_OK);
        // An info entry made before stowing, to be found again after it.
        picture->SetInfo("layer", nullptr);
        Paint(*picture, c.colour);
        const std::vector<std::uint32_t> before = PixelsOf(*picture);
        const std::uint32_t* block = picture->GetPixels();
        // Asserted, because the expectations below depend on which way it went.
        ASSERT_EQ(picture->StowPixels(), c.stowed);
        EXPECT_EQ(picture->PixelsStowed(), c.stowed);
        // The size is read while the pixels are away: it must not depend on the block being there.
        std::int32_t width = 0, height = 0;
        picture->GetSize(&width, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_TRUE(picture->HasAlpha());
        std::int32_t infos = 0;
        picture->GetNumInfo(&infos);
        EXPECT_EQ(infos, 1);
        if (c.stowed) {
            // While stowed, the pixels and the row table are null, so code has to unstow the
            // picture before it touches them.
            EXPECT_EQ(picture->GetPixels(), nullptr);
            EXPECT_EQ(picture->GetLines(), nullptr);
            // The runs may take at most a sixteenth of the pixels' bytes: 518,400 of 8,294,400 for
            // the frame-sized case.
            EXPECT_LE(picture->StowedBytesForTesting(), before.size() * 4 / 16);
        } else {
            EXPECT_EQ(picture->GetPixels(), block) << "a picture not stowed keeps its block";
        }
        // Also answers true when nothing was stowed, so a caller can ask for the pixels without
        // checking first.
        ASSERT_TRUE(picture->UnstowPixels());
        EXPECT_FALSE(picture->PixelsStowed());
        ASSERT_NE(picture->GetPixels(), nullptr);
        EXPECT_EQ(picture->GetPitch(), c.width * 4);
        // The last row's pointer shows that the row table was rebuilt for the new block and not
        // left pointing into the old one.
        EXPECT_EQ(picture->GetLines()[c.height - 1], picture->GetPixels() + std::size_t(c.height - 1) * c.width);
        EXPECT_TRUE(PixelsOf(*picture) == before);
        // The runs are released once the pixels are back, so the two are not held side by side.
        EXPECT_EQ(picture->StowedBytesForTesting(), 0u);
    }
}

// A frame-sized picture comes back on fresh pages: its transparent runs
// are never written, so the pages only they cover are never made.
TEST(PictureStowTest, TransparentRunsComeBackOnPagesNeverMade) {
    platform::KeepLargeBlocksApart();
    auto picture = ref_ptr<KLibBg>::New();
    ASSERT_EQ(picture->Create(1920, 1080, true, false), S_OK);
    // Eight rows of 7680 bytes, 61,440 in all, at the very start of the block; the other 1072 rows
    // are transparent.
    const KLibRect strip{0, 0, 1920, 8};
    picture->Fill(0xFF102030u, &strip);
    ASSERT_TRUE(picture->StowPixels());
    ASSERT_TRUE(picture->UnstowPixels());
    const std::size_t bytes = std::size_t{1920} * 1080 * 4;
    // The system may back the strip with one whole large page, so the bound allows for that and a
    // little more, far below the 8,294,400 bytes of the picture. Measured before the reads below,
    // which may touch further pages.
    EXPECT_LE(platform::ResidentBytesForTesting(picture->GetPixels(), bytes), platform::kLargePageBytes + 8192);
    // The strip's last pixel and the first one after it: the boundary between the written run and
    // the skipped one.
    EXPECT_EQ(PixelAt(*picture, 1919, 7), 0xFF102030u);
    EXPECT_EQ(PixelAt(*picture, 0, 8), 0u);
    EXPECT_EQ(NonZeroPixels(*picture), std::size_t{1920} * 8);
}

TEST(BlendTablesTest, HoldTheTruncatedProducts) {
    EXPECT_EQ(BlendMul(255, 255), 255u);
    EXPECT_EQ(BlendMul(128, 255), 128u);
    EXPECT_EQ(BlendMul(0, 200), 0u);
    EXPECT_EQ(BlendInv(0, 255), 255u);
    EXPECT_EQ(BlendInv(255, 255), 0u);
    // 200 * (255 - 128) / 255 is 99.6, and the table cuts it to 99; a rounding table would give
    // 100.
    EXPECT_EQ(BlendInv(128, 200), 99u);
    // 17 and 5 both divide 255, so the steps include 0 and 255, the ends of the range, without
    // visiting all 65,536 pairs.
    for (std::uint32_t x = 0; x < 256; x += 17) {
        for (std::uint32_t y = 0; y < 256; y += 5) {
            EXPECT_EQ(BlendMul(x, y), BlendMul(y, x));
            EXPECT_EQ(BlendMul(x, y), x * y / 255);
            EXPECT_EQ(BlendInv(x, y), y * (255 - x) / 255);
        }
    }
}

// The set-up runs once per process, so the race is run in a fresh child.
TEST(PictureSetUpTest, TheFirstTwoPicturesOnTwoThreadsSetUpThePixelLibraryOnce) {
    // In this style gtest starts the test program again for the child and does not merely fork it;
    // a fork would inherit the set-up that earlier tests in this process have already run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int before = PixelLibrarySetUpRuns();
            std::atomic<int> ready{0};
            auto construct = [&] {
                // Each thread reports in and spins until the other has too, so that both
                // constructors start as close together as possible and really compete for the
                // set-up.
                ready.fetch_add(1);
                while (ready.load() < 2) std::this_thread::yield();
                // The picture is dropped at once; constructing it is what triggers the set-up.
                ref_ptr<KLibBg>::New();
            };
            std::thread first(construct);
            std::thread second(construct);
            first.join();
            second.join();
            // _Exit: the child leaves without running the process's static destructors.
            std::_Exit(before == 0 && PixelLibrarySetUpRuns() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

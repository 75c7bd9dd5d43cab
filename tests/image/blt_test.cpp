// KLibBg::Blt and KLibBg::FillAlpha: the pixel rules of each kernel at the
// values worked out by hand, the dispatch by mode, alpha and opacity, the
// two stepping orders, clips, the weight caches and the error boxes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_boxes/message_box.h"
#include "tests/image/picture_test_support.h"

namespace {

struct PixelRule {
    const char* name;
    bool destinationHasAlpha;
    bool sourceHasAlpha;
    std::uint32_t source;
    std::uint32_t destination;
    std::uint8_t opacity;
    std::int32_t mode;
    // The whole 32-bit pixel, byte 3 included: some rules copy that byte, others clear it or
    // compute an alpha.
    std::uint32_t expected;
};

class PixelRuleTest : public ::testing::TestWithParam<PixelRule> {};

// One pixel drawn unscaled, and the same rule on a 3 x 2 picture drawn into
// the middle of a 5 x 4 one (the rows beside it stay as they were).
TEST_P(PixelRuleTest, GivesTheWorkedValue) {
    const PixelRule& c = GetParam();
    ref_ptr<IKBg> source = PictureOf(1, 1, c.sourceHasAlpha, c.source);
    ref_ptr<IKBg> destination = PictureOf(1, 1, c.destinationHasAlpha, c.destination);
    EXPECT_EQ(destination->Blt(source.Get(), 0, 0, c.opacity, nullptr, nullptr, nullptr, c.mode), S_OK);
    EXPECT_EQ(HexPixel(PixelAt(*destination, 0, 0)), HexPixel(c.expected));

    // A single pixel cannot show a wrong row step or a write past the end of a row; here the drawn
    // block has border pixels on all four sides.
    ref_ptr<IKBg> block = PictureOf(3, 2, c.sourceHasAlpha, c.source);
    ref_ptr<IKBg> wide = PictureOf(5, 4, c.destinationHasAlpha, c.destination);
    EXPECT_EQ(wide->Blt(block.Get(), 1, 1, c.opacity, nullptr, nullptr, nullptr, c.mode), S_OK);
    std::vector<std::uint32_t> expected(20, c.destination);
    // The block at (1, 1) fills indices 6 to 8 and 11 to 13 of the 20 row-major pixels.
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 3; ++x) expected[std::size_t(y * 5 + x)] = c.expected;
    EXPECT_EQ(FirstDifference(*wide, expected), "");
}

// The worked values follow with each division rounded down on its own. XrgbAddAtOpacity: 128 * 128
// / 256 = 64 plus 16 * 255 / 256 = 15 gives 79, 0x4F; the same scaling of the destination costs
// XrgbAddLosesAStep its one step. OverHalfOnHalf: the alpha is 128 + 128 * 127 / 255 = 191, red is
// 255 * 128 / 191 = 170 and green is 255 * 63 / 191 = 84.
INSTANTIATE_TEST_SUITE_P(
    Blt, PixelRuleTest,
    ::testing::Values(
        // Destinations without alpha.
        PixelRule{"ArgbHalfAlpha", false, true, 0x80FFFFFF, 0xFF000000, 255, 0, 0x007F7F7F},
        PixelRule{"ArgbOpaqueIsCopiedWhole", false, true, 0xFF102030, 0x11223344, 255, 0, 0xFF102030},
        PixelRule{"ArgbTransparentLeavesThePixel", false, true, 0x00FFFFFF, 0x5A0A0B0C, 255, 0, 0x5A0A0B0C},
        PixelRule{"XrgbIsCopiedWhole", false, false, 0x12345678, 0xFFFFFFFF, 255, 0, 0x12345678},
        PixelRule{"XrgbOpaUp", false, false, 0xFFFFFFFF, 0x00000000, 128, 0, 0x7E7E7E7E},
        PixelRule{"XrgbOpaDown", false, false, 0x00000000, 0xFFFFFFFF, 128, 0, 0x7F7F7F7F},
        PixelRule{"XrgbOpaClampsAtZero", false, false, 0x00000000, 0x01010101, 254, 0, 0x00000000},
        PixelRule{"ArgbOpaUp", false, true, 0xFFFFFFFF, 0x00000000, 128, 0, 0x007F7F7F},
        PixelRule{"ArgbOpaDown", false, true, 0xFF000000, 0x00FFFFFF, 128, 0, 0x007E7E7E},
        PixelRule{"ArgbOpaPartial", false, true, 0xC8C8C8C8, 0xFF323232, 100, 0, 0x005E5E5E},
        PixelRule{"ArgbOpaTransparentLeavesThePixel", false, true, 0x00FFFFFF, 0x5A0A0B0C, 100, 0, 0x5A0A0B0C},
        PixelRule{"XrgbAddSaturates", false, false, 0x00FFFFFF, 0x00FFFFFF, 255, 1, 0x00FFFFFF},
        PixelRule{"XrgbAddLosesAStep", false, false, 0x00000000, 0x0A0A0A0A, 255, 1, 0x00090909},
        PixelRule{"XrgbAddAtOpacity", false, false, 0x00808080, 0x00101010, 128, 1, 0x004F4F4F},
        PixelRule{"ArgbAddTransparentLeavesThePixel", false, true, 0x00FFFFFF, 0x5A0A0B0C, 255, 1, 0x5A0A0B0C},
        PixelRule{"ArgbAddByAlpha", false, true, 0x80808080, 0x00101010, 255, 1, 0x004E4E4E},
        PixelRule{"UnknownModeDrawsNothing", false, true, 0xFFFFFFFF, 0x11223344, 255, 3, 0x11223344},
        PixelRule{"OpacityZero", false, false, 0xFFFFFFFF, 0x11223344, 0, 0, 0x11223344},
        PixelRule{"OpacityZeroUnknownMode", false, false, 0xFFFFFFFF, 0x11223344, 0, 99, 0x11223344},
        // Destinations with alpha: the over rule, whatever the mode.
        PixelRule{"OverTransparentOnTransparent", true, true, 0x00FFFFFF, 0x00123456, 255, 0, 0x00123456},
        PixelRule{"OverOpaque", true, true, 0xFF102030, 0x80FFFFFF, 255, 0, 0xFF102030},
        PixelRule{"OverHalfOnOpaque", true, true, 0x80FFFFFF, 0xFF000000, 255, 0, 0xFF808080},
        PixelRule{"OverHalfOnHalf", true, true, 0x80FF0000, 0x8000FF00, 255, 0, 0xBFAA5400},
        PixelRule{"OverAtOpacity", true, true, 0xFFFFFFFF, 0x00000000, 128, 0, 0x80FFFFFF},
        PixelRule{"XrgbOntoAlphaIsOpaque", true, false, 0x00102030, 0x00FFFFFF, 255, 0, 0xFF102030},
        PixelRule{"XrgbOntoAlphaAtOpacity", true, false, 0x00FFFFFF, 0xFF000000, 51, 0, 0xFF333333},
        PixelRule{"OntoAlphaAdditiveIsOver", true, true, 0xFF102030, 0x00FFFFFF, 255, 1, 0xFF102030},
        PixelRule{"OntoAlphaUnknownModeIsOver", true, true, 0xFF102030, 0x00FFFFFF, 255, 3, 0xFF102030},
        PixelRule{"OntoAlphaOpacityZero", true, true, 0xFF102030, 0x00FFFFFF, 0, 3, 0x00FFFFFF}),
    [](const auto& info) { return info.param.name; });

// A source row of two columns (0x00, 0x01) drawn 4 wide: destinations with
// alpha step before each pixel, the others after it.
TEST(BltSteppingTest, ATwoPixelRowDrawnFourWide) {
    for (bool destinationHasAlpha : {true, false}) {
        ref_ptr<IKBg> source = NewPicture(2, 1, false);
        Paint(*source, [](std::int32_t x, std::int32_t) { return std::uint32_t(x); });
        ref_ptr<IKBg> destination = NewPicture(4, 1, destinationHasAlpha);
        const KLibSize size{4, 1};
        destination->Blt(source.Get(), 0, 0, 255, nullptr, &size, nullptr, 0);
        std::vector<std::uint32_t> columns;
        // Drawing a source without alpha onto a destination with alpha sets byte 3 to 0xFF, so
        // only the low byte, the source column number, can be compared in both rounds.
        for (std::uint32_t pixel : PixelsOf(*destination)) columns.push_back(pixel & 0xFF);
        EXPECT_EQ(columns, destinationHasAlpha ? std::vector<std::uint32_t>({0, 0, 1, 1})
                                               : std::vector<std::uint32_t>({0, 0, 0, 1}))
            << destinationHasAlpha;
    }
}

TEST(BltSteppingTest, AClipSkipsSourceColumnsOrEverything) {
    ref_ptr<IKBg> source = NewPicture(6, 1, false);
    // The 0x100 keeps source column 0 distinct from the zero background.
    Paint(*source, [](std::int32_t x, std::int32_t) { return 0x100u + std::uint32_t(x); });
    ref_ptr<IKBg> destination = PictureOf(10, 1, false, 0);
    const KLibRect clip{5, 0, 10, 1};
    destination->Blt(source.Get(), 2, 0, 255, nullptr, nullptr, &clip, 0);
    // Destination column 5 takes source column 5 - 2 = 3, so clipping on the left must advance the
    // source as well. The six columns end at 2 + 6 = 8, which leaves columns 8 and 9 zero although
    // the clip admits them.
    EXPECT_EQ(PixelsOf(*destination),
              std::vector<std::uint32_t>({0, 0, 0, 0, 0, 0x103, 0x104, 0x105, 0, 0}));

    ref_ptr<IKBg> untouched = PictureOf(10, 1, false, 0);
    // The right edge is exclusive: the clip ends at column 2, just where the picture begins, so
    // nothing is left to draw.
    const KLibRect leftOfX{0, 0, 2, 1};
    untouched->Blt(source.Get(), 2, 0, 255, nullptr, nullptr, &leftOfX, 0);
    EXPECT_EQ(PixelsOf(*untouched), std::vector<std::uint32_t>(10, 0));
}

// The weight table follows its key: the same source drawn at 100, 200, 100.
TEST(BltWeightCacheTest, EachOpacityGetsItsOwnWeights) {
    ref_ptr<IKBg> source = PictureOf(1, 1, true, 0xC8C8C8C8);
    // The two products are rounded down separately: at 200 the weight is 156, and 200 * 156 / 256
    // = 121 plus 50 * 99 / 256 = 19 gives 140, 0x8C. The return to 100 would give 0x8C again if
    // the weights for 200 were kept.
    const struct {
        std::uint8_t opacity;
        std::uint32_t expected;  // hb(200, w, 50, 255 - w), w = floor(200 * op / 256)
    } draws[] = {{100, 0x005E5E5E}, {200, 0x008C8C8C}, {100, 0x005E5E5E}};
    for (const auto& draw : draws) {
        ref_ptr<IKBg> destination = PictureOf(1, 1, false, 0x00323232);
        destination->Blt(source.Get(), 0, 0, draw.opacity, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(HexPixel(PixelAt(*destination, 0, 0)), HexPixel(draw.expected)) << int(draw.opacity);
    }
}

TEST(BltWeightCacheTest, TwoThreadsAtTwoOpacitiesEachGetTheirOwn) {
    // Runs on a worker thread, whose return value std::thread discards, so the verdict goes out
    // through a pointer. Each call makes its own pictures, so the threads share none of them.
    auto drawMany = [](std::uint8_t opacity, std::uint32_t expected, bool* allRight) {
        ref_ptr<IKBg> source = PictureOf(16, 16, true, 0xC8C8C8C8);
        ref_ptr<IKBg> destination = NewPicture(16, 16, false);
        *allRight = true;
        for (int i = 0; i < 300; ++i) {
            // The fill restores the background; without it each blit would blend over the previous
            // result and drift away from the expected value.
            destination->Fill(0x00323232, nullptr);
            destination->Blt(source.Get(), 0, 0, opacity, nullptr, nullptr, nullptr, 0);
            if (PixelsOf(*destination) != std::vector<std::uint32_t>(256, expected)) *allRight = false;
        }
    };
    bool firstRight = false;
    bool secondRight = false;
    std::thread first(drawMany, std::uint8_t{100}, 0x005E5E5Eu, &firstRight);
    std::thread second(drawMany, std::uint8_t{200}, 0x008C8C8Cu, &secondRight);
    // Joining orders the workers' last writes before the flags are read, and keeps the flags alive
    // for as long as the workers hold pointers to them.
    first.join();
    second.join();
    EXPECT_TRUE(firstRight);
    EXPECT_TRUE(secondRight);
}

// The recorded boxes outlive a single fixture, so they are cleared before and after each test;
// otherwise the exact lists compared below could include boxes from other tests.
class BltBoxTest : public ::testing::Test {
protected:
    BltBoxTest() { platform::ClearRecordedMessageBoxes(); }
    ~BltBoxTest() override { platform::ClearRecordedMessageBoxes(); }

    static std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const platform::MessageBoxCall& call : platform::RecordedMessageBoxes()) texts.push_back(call.text);
        return texts;
    }
};

TEST_F(BltBoxTest, ABlitWithoutSourceIsReportedAndDrawsNothing) {
    ref_ptr<IKBg> destination = PictureOf(2, 2, false, 0x11223344);
    EXPECT_EQ(destination->Blt(nullptr, 0, 0, 255, nullptr, nullptr, nullptr, 0), E_FAIL);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>({"KLibBg::Blt ソース画像が指定されていません"}));
    EXPECT_EQ(PixelsOf(*destination), std::vector<std::uint32_t>(4, 0x11223344));
}

TEST_F(BltBoxTest, FillAlphaThroughAMask) {
    ref_ptr<IKBg> mask = PictureOf(2, 1, true, 0xFF000000);
    ref_ptr<IKBg> plain = PictureOf(2, 1, false, 0x5A000000);
    // The mask supplies only its alpha: its colour bytes are zero, yet the result is nearly white.
    // The weight is 255 * 255 / 256 = 254, and 255 * 254 / 256 = 253 gives 0xFD. The 0x5A in byte
    // 3 is cleared.
    EXPECT_EQ(plain->FillAlpha(mask.Get(), 0, 0, 0x00FFFFFF, 255, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(PixelsOf(*plain), std::vector<std::uint32_t>(2, 0x00FDFDFD));  // weight 254

    // Onto a destination with alpha the colour is laid over at that weight.
    ref_ptr<IKBg> withAlpha = PictureOf(2, 1, true, 0x00000000);
    // Over a fully transparent pixel the colour comes through unchanged and the weight 254 becomes
    // the alpha, 0xFE.
    EXPECT_EQ(withAlpha->FillAlpha(mask.Get(), 0, 0, 0xFF102030, 255, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(PixelsOf(*withAlpha), std::vector<std::uint32_t>(2, 0xFE102030));
    ref_ptr<IKBg> halfMask = PictureOf(1, 1, true, 0x80000000);
    ref_ptr<IKBg> opaque = PictureOf(1, 1, true, 0xFF000000);
    // The weight is 128 * 255 / 256 = 127, so white over opaque black gives 127, 0x7F. The
    // colour's own alpha byte is zero and the fill still draws, so that byte does not scale the
    // weight.
    opaque->FillAlpha(halfMask.Get(), 0, 0, 0x00FFFFFF, 255, nullptr, nullptr, nullptr);
    EXPECT_EQ(HexPixel(PixelAt(*opaque, 0, 0)), "FF7F7F7F");

    ref_ptr<IKBg> unchanged = PictureOf(2, 1, false, 0x5A000000);
    // Opacity zero succeeds but writes nothing, so even byte 3 keeps its 0x5A, which the first
    // fill cleared.
    EXPECT_EQ(unchanged->FillAlpha(mask.Get(), 0, 0, 0x00FFFFFF, 0, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(PixelsOf(*unchanged), std::vector<std::uint32_t>(2, 0x5A000000));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(BltBoxTest, FillAlphaRefusesATaggedMaskWithoutAlpha) {
    ref_ptr<IKBg> mask = PictureOf(2, 1, false, 0xFFFFFFFF);
    // The tag is the only difference from the mask in the next test, and it turns a plain fill
    // into a refusal with a message box.
    mask->SetTag(5);
    ref_ptr<IKBg> destination = PictureOf(2, 1, false, 0);
    EXPECT_EQ(destination->FillAlpha(mask.Get(), 0, 0, 0x00FFFFFF, 255, nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>({"FillAlpha:Can't use  this method"}));
    EXPECT_EQ(PixelsOf(*destination), std::vector<std::uint32_t>(2, 0));
}

TEST_F(BltBoxTest, FillAlphaWithAnUntaggedMaskWithoutAlphaIsAColourFill) {
    ref_ptr<IKBg> mask = PictureOf(2, 1, false, 0xFFFFFFFF);
    ref_ptr<IKBg> destination = PictureOf(2, 1, false, 0);
    EXPECT_EQ(destination->FillAlpha(mask.Get(), 0, 0, 0x00FFFFFF, 255, nullptr, nullptr, nullptr), S_OK);
    // Full white, not the 0xFDFDFD of a masked fill: without alpha in the mask no weight is
    // applied.
    EXPECT_EQ(PixelsOf(*destination), std::vector<std::uint32_t>(2, 0x00FFFFFF));
    EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace

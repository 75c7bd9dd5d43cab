// The Windows-bitmap loader: orientation, the three pixel formats, offsets,
// truncation, and the headers it refuses.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "image/bmp_loader.h"
#include "tests/fixtures/bmp_files.h"
#include "tests/image/codec_test_support.h"

namespace bmp_loader_test {

// Distinct 24-bit values per position.
std::uint32_t Colour(int x, int row) { return 0x102030u + static_cast<std::uint32_t>(x * 0x010101 + row * 0x400000); }

// The probe runs on a stream of its own at position 0 and must put the position back whether it
// accepts or refuses, so that Load can follow on the same stream.
HRESULT CanLoad(const Bytes& file) {
    ref_ptr<KLibMemStream> stream = StreamOf(file);
    const HRESULT result = ref_ptr<KLibBMPLoader>::New()->CanLoad(stream.Get());
    EXPECT_EQ(stream->Tell(), 0u);
    return result;
}

TEST(BmpLoaderTest, BottomUpRowsFillThePictureFromItsLastRow) {
    const BmpFields fields{.width = 3, .height = 2};
    // Three pixels of three bytes take 9 bytes, and rows are padded to the next multiple of four,
    // 12.
    EXPECT_EQ(BmpStride(fields), 12u);
    const Bytes file = BmpFile(fields, Colour);
    ref_ptr<KLibMemStream> stream = StreamOf(file);
    Loaded loaded = LoadWith(*ref_ptr<KLibBMPLoader>::New(), stream.Get());
    ASSERT_EQ(loaded.result, S_OK);
    // The expected list runs from the picture's top row down. Stored row 1 (0x502030 at x = 0)
    // therefore comes first, and stored row 0 (0x102030) fills the bottom row.
    EXPECT_EQ(FirstDifference(*loaded.picture, {Colour(0, 1), Colour(1, 1), Colour(2, 1),  //
                                                Colour(0, 0), Colour(1, 0), Colour(2, 0)}),
              "");
    EXPECT_FALSE(loaded.picture->HasAlpha());
    EXPECT_EQ(stream->Tell(), file.size());
}

TEST(BmpLoaderTest, TopDownTwinLoadsTheSamePicture) {
    const BmpFields bottomUp{.width = 5, .height = 4};
    // A negative height marks rows stored from the top down; the picture is still 4 rows high.
    const BmpFields topDown{.width = 5, .height = -4};
    // The top-down file stores the bottom-up file's rows in reverse order.
    const Bytes upFile = BmpFile(bottomUp, Colour);
    // Stored row 0 here takes the colours of stored row 3 there, the top row of both pictures. Row
    // 3 is also the last that Colour can hold in 24 bits: 0x102030 + 3 * 0x400000 is 0xD02030, and
    // a fourth step would carry into byte 3.
    const Bytes downFile = BmpFile(topDown, [](int x, int row) { return Colour(x, 3 - row); });
    Loaded up = LoadWith(*ref_ptr<KLibBMPLoader>::New(), StreamOf(upFile).Get());
    Loaded down = LoadWith(*ref_ptr<KLibBMPLoader>::New(), StreamOf(downFile).Get());
    ASSERT_EQ(up.result, S_OK);
    ASSERT_EQ(down.result, S_OK);
    EXPECT_EQ(FirstDifference(*down.picture, PixelsOf(*up.picture)), "");

    // GetInfo gives the height without its sign, -4 as 4, and puts the stream back, where a
    // successful Load leaves it after the bytes it read.
    BgImageInfo info{};
    ref_ptr<KLibMemStream> stream = StreamOf(downFile);
    ASSERT_EQ(ref_ptr<KLibBMPLoader>::New()->GetInfo(stream.Get(), &info), S_OK);
    EXPECT_EQ(stream->Tell(), 0u);
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 4);
    EXPECT_EQ(info.hasAlpha, 0);
}

TEST(BmpLoaderTest, SixteenBitPixelsExpandEachFiveBitComponent) {
    struct Case {
        std::uint16_t stored;
        std::uint32_t expected;
    };
    // The expected bytes follow component * 255 / 31 with the fraction dropped: 16 * 255 / 31 is
    // 131.6, hence 131. Copying the high bits into the low ones would give 132 instead.
    const std::vector<Case> cases = {
        {0x7FFF, 0x00FFFFFF},  // white, fourth byte 0
        {0x8000, 0x00000000},  // the top bit is ignored
        {0x4210, 0x00838383},  // 16 in every component gives 131
        {0x0421, 0x00080808},  // 1 gives 8
        {0x7C00, 0x00FF0000},  // red sits in the high bits
        {0x001F, 0x000000FF},
    };
    // One row with a pixel for each case, so column i of the loaded picture answers case i.
    const BmpFields fields{.width = static_cast<std::int32_t>(cases.size()), .height = 1, .bitCount = 16};
    const Bytes file = BmpFile(fields, [&](int x, int) { return cases[std::size_t(x)].stored; });
    Loaded loaded = LoadWith(*ref_ptr<KLibBMPLoader>::New(), StreamOf(file).Get());
    ASSERT_EQ(loaded.result, S_OK);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(HexPixel(PixelAt(*loaded.picture, int(i), 0)), HexPixel(cases[i].expected)) << i;
}

TEST(BmpLoaderTest, ThirtyTwoBitKeepsItsFourthBytesInAPictureWithoutAlpha) {
    const BmpFields fields{.width = 2, .height = 1, .bitCount = 32};
    // The two fourth bytes differ, 0x80 and 0, so a loader that set them both to 0 or both to 255
    // would fail the last check.
    const Bytes file = BmpFile(fields, [](int x, int) { return x == 0 ? 0x80112233u : 0x00445566u; });
    BgImageInfo info{};
    ASSERT_EQ(ref_ptr<KLibBMPLoader>::New()->GetInfo(StreamOf(file).Get(), &info), S_OK);
    // The header query answers 1 for this file although the picture made from it has HasAlpha()
    // false; the two answers are not interchangeable.
    EXPECT_EQ(info.hasAlpha, 1);
    Loaded loaded = LoadWith(*ref_ptr<KLibBMPLoader>::New(), StreamOf(file).Get());
    ASSERT_EQ(loaded.result, S_OK);
    EXPECT_FALSE(loaded.picture->HasAlpha());
    EXPECT_EQ(FirstDifference(*loaded.picture, {0x80112233u, 0x00445566u}), "");
}

TEST(BmpLoaderTest, HeadersItCannotReadAreRefusedWithTheStreamKept) {
    struct Case {
        const char* name;
        BmpFields fields;
    };
    // Each case spoils one thing in an otherwise plain header. INT_MIN has no positive counterpart
    // in 32 bits, so its sign cannot be dropped. 40000 by 1 is a small area, refused for its
    // width; 20000 by 20000 is 1.6 * 10^9 bytes at four bytes a pixel, against 268,435,456 for
    // 2^28.
    const std::vector<Case> cases = {
        {"8 bits (palette)", {.width = 4, .height = 1, .bitCount = 8}},
        {"bit fields", {.width = 4, .height = 1, .bitCount = 32, .compression = 3}},
        {"not BM", {.width = 4, .height = 1, .type = "MB"}},
        {"48 bits", {.width = 4, .height = 1, .bitCount = 48}},
        {"width 0", {.width = 0, .height = 1}},
        {"negative width", {.width = -3, .height = 1}},
        {"height 0", {.width = 4, .height = 0}},
        {"height -2^31", {.width = 4, .height = INT_MIN}},
        {"width 40000", {.width = 40000, .height = 1}},
        {"area past 2^28 bytes", {.width = 20000, .height = 20000}},
    };
    for (const Case& c : cases) {
        Bytes file = BmpHeader(c.fields);
        // The zero bytes stand in for rows, enough for the cases 4 pixels wide, so that a refusal
        // comes from the header and not from a file that ends too early.
        file.resize(file.size() + 64, 0);
        EXPECT_EQ(CanLoad(file), E_FAIL) << c.name;
        // Load gets a fresh stream, so its position check does not lean on what CanLoad did.
        ref_ptr<KLibMemStream> stream = StreamOf(file);
        EXPECT_EQ(LoadWith(*ref_ptr<KLibBMPLoader>::New(), stream.Get()).result, E_FAIL) << c.name;
        EXPECT_EQ(stream->Tell(), 0u) << c.name;
    }
}

TEST(BmpLoaderTest, GetInfoRefusesShortAndOversizedHeadersLeavingTheRecord) {
    const Bytes whole = BmpHeader({.width = 4, .height = 2});
    // The first file stops at byte 30, inside the 54 bytes of headers; the other two are complete
    // but hold sizes that Load refuses too.
    const std::vector<Bytes> files = {
        Bytes(whole.begin(), whole.begin() + 30),
        BmpHeader({.width = 4, .height = INT_MIN}),
        BmpHeader({.width = 40000, .height = 2}),
    };
    for (const Bytes& file : files) {
        // None of 7, 8 and 9 could come from these headers, so a record filled in before the
        // refusal would show.
        BgImageInfo info{7, 8, 9};
        ref_ptr<KLibMemStream> stream = StreamOf(file);
        EXPECT_EQ(ref_ptr<KLibBMPLoader>::New()->GetInfo(stream.Get(), &info), E_FAIL);
        EXPECT_EQ(stream->Tell(), 0u);
        EXPECT_EQ(info.width, 7);
        EXPECT_EQ(info.height, 8);
        EXPECT_EQ(info.hasAlpha, 9);
    }
}

TEST(BmpLoaderTest, ReadsFromTheStreamsPositionWithOffsetsCountedFromThere) {
    // The prefix does not begin with BM, so a loader that went back to the stream's start would
    // refuse the file.
    const Bytes prefix(37, 0xAB);
    // The rows start 100 bytes into the bitmap, at stream position 137. Counting from the stream's
    // start would land on byte 63 of the bitmap, between the headers and the rows.
    const BmpFields fields{.width = 2, .height = 1, .dataOffset = 100};
    Bytes file = prefix;
    const Bytes bitmap = BmpFile(fields, Colour);
    file.insert(file.end(), bitmap.begin(), bitmap.end());

    ref_ptr<KLibMemStream> stream = StreamOf(file, 37);
    EXPECT_EQ(ref_ptr<KLibBMPLoader>::New()->CanLoad(stream.Get()), S_OK);
    EXPECT_EQ(stream->Tell(), 37u);
    Loaded loaded = LoadWith(*ref_ptr<KLibBMPLoader>::New(), stream.Get());
    ASSERT_EQ(loaded.result, S_OK);
    EXPECT_EQ(FirstDifference(*loaded.picture, {Colour(0, 0), Colour(1, 0)}), "");
}

TEST(BmpLoaderTest, AnOffsetIntoTheHeaderMeansTheRowsFollowIt) {
    // 46 and 0 point inside the 54 bytes of headers and are replaced by 54; 54 itself is the plain
    // case, which must give the same pixels.
    for (const std::uint32_t offset : {46u, 0u, 54u}) {
        const BmpFields fields{.width = 2, .height = 1, .dataOffset = offset};
        Loaded loaded = LoadWith(*ref_ptr<KLibBMPLoader>::New(), StreamOf(BmpFile(fields, Colour)).Get());
        ASSERT_EQ(loaded.result, S_OK) << offset;
        EXPECT_EQ(FirstDifference(*loaded.picture, {Colour(0, 0), Colour(1, 0)}), "") << offset;
    }
}

TEST(BmpLoaderTest, RowsATruncatedFileCannotSupplyStayZero) {
    const BmpFields fields{.width = 2, .height = 3};
    Bytes file = BmpFile(fields, Colour);
    // The first stored row (the picture's last) whole, then two bytes of the next.
    file.resize(54 + BmpStride(fields) + 2);
    ref_ptr<KLibMemStream> stream = StreamOf(file);
    Loaded loaded = LoadWith(*ref_ptr<KLibBMPLoader>::New(), stream.Get());
    ASSERT_EQ(loaded.result, S_OK);
    // Pixels are stored blue, green, red, so the two bytes that are left supply blue and green:
    // 0x502030 becomes 0x002030. The top row, stored last, has no bytes at all and stays 0.
    const std::uint32_t partial = Colour(0, 1) & 0xFFFFu;
    EXPECT_EQ(FirstDifference(*loaded.picture, {0, 0, partial, 0, Colour(0, 0), Colour(1, 0)}), "");
    EXPECT_EQ(stream->Tell(), file.size());

    // Rows that start beyond the end of the stream are not read at all.
    const BmpFields far{.width = 2, .height = 1, .dataOffset = 5000};
    // The file is the header alone and its offset points far past the end, yet the load succeeds
    // with a blank picture; missing rows are not an error.
    Bytes header = BmpHeader(far);
    Loaded blank = LoadWith(*ref_ptr<KLibBMPLoader>::New(), StreamOf(header).Get());
    ASSERT_EQ(blank.result, S_OK);
    EXPECT_EQ(FirstDifference(*blank.picture, {0, 0}), "");
}

}  // namespace bmp_loader_test

// The PNG codec: every colour type into B, G, R, A pixels, the alpha option,
// the "kinf" info chunks, and the damaged files it must refuse quietly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/cdb_node.h"
#include "image/png_codec.h"
#include "tests/fixtures/png_files.h"
#include "tests/fixtures/short_write_stream.h"
#include "tests/image/codec_test_support.h"

namespace {

using png_files::Chunk;
using png_files::Layout;

// Tests the PNG loader on files encoded in memory, and the PNG saver by splitting its output into
// chunks and loading it again. LoadPng and SavePng wrap the two classes; ChunksOf and FileOf take
// a file apart and rebuild it, so that a test can drop, add or replace a single chunk. Pixels are
// compared as 32-bit values with blue in the lowest byte and alpha in the highest. A refused file
// must leave the stream position and the caller's info structure as they were.
Loaded LoadPng(const Bytes& file, const std::string& options = "") {
    return LoadBytesWith(*ref_ptr<KLibPNGLoader>::New(), file, options);
}

Bytes SavePng(IKBg& picture, const char* options = nullptr) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    // The PNG saver reports S_OK here, where the PGX saver's Save reports kBgSaved.
    EXPECT_EQ(ref_ptr<KLibPNGSaver>::New()->Save(stream.Get(), &picture, options), S_OK);
    EXPECT_EQ(stream->Tell(), stream->GetSize());
    return StreamBytes(stream.Get());
}

// Packs the four bytes as the picture stores them: Bgra(3, 2, 1, 4) is 0x04010203. Nothing is
// masked, so an argument above 255 would spill into the next channel.
std::uint32_t Bgra(std::uint32_t b, std::uint32_t g, std::uint32_t r, std::uint32_t a) {
    return b | g << 8 | r << 16 | a << 24;
}

// Keeps file order and repeated types, so one comparison checks both the sequence and the number
// of chunks.
std::vector<std::string> ChunkTypes(const Bytes& file) {
    std::vector<std::string> types;
    for (const Chunk& chunk : png_files::ChunksOf(file)) types.push_back(chunk.type);
    return types;
}

// A 4 x 3 palette file of three colours, index (x + y) % 3.
Layout PaletteLayout(const Bytes& alphas) {
    return {.width = 4,
            .height = 3,
            .colourType = PNG_COLOR_TYPE_PALETTE,
            .palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}},
            .paletteAlpha = alphas};
}

// A palette pixel has a single sample, its index: (3, 2) gives 5 % 3 = 2.
std::vector<std::uint32_t> PaletteIndex(std::uint32_t x, std::uint32_t y) { return {(x + y) % 3}; }

TEST(PngLoaderTest, PaletteFilesTakeTheirAlphaFromTheTransparencyTable) {
    const png_color colours[3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    for (const bool withTable : {true, false}) {
        const Bytes alphas = withTable ? Bytes{0, 128} : Bytes{};  // the third entry is beyond the table
        Loaded loaded = LoadPng(png_files::Encode(PaletteLayout(alphas), PaletteIndex));
        ASSERT_EQ(loaded.result, S_OK);
        // The presence of the table alone decides the alpha flag.
        EXPECT_EQ(loaded.picture->HasAlpha(), withTable);
        for (std::uint32_t y = 0; y < 3; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                const std::uint32_t i = (x + y) % 3;
                // With the table, index 0 gets alpha 0, index 1 gets 128, and index 2, which has
                // no entry, counts as opaque with 255. Without a table the fourth byte is 0, not
                // 255.
                const std::uint32_t alpha = withTable ? (i < 2 ? alphas[i] : 255u) : 0u;
                EXPECT_EQ(HexPixel(PixelAt(*loaded.picture, int(x), int(y))),
                          HexPixel(Bgra(colours[i].blue, colours[i].green, colours[i].red, alpha)));
            }
        }
    }
}

// One pixel of each colour type and depth, and the bytes it becomes.
struct ColourCase {
    const char* name;
    // The transparent colour is listed as index, red, green, blue, grey, so a grey file uses the
    // fifth number and an RGB file the second to fourth.
    Layout layout;
    // One raw sample for each channel in PNG order, red before blue, at the file's own bit depth;
    // expected has the order reversed.
    std::vector<std::uint32_t> samples;
    std::uint32_t expected;
    bool hasAlpha;
};

TEST(PngLoaderTest, EveryColourTypeAndDepthBecomesBlueGreenRedAlpha) {
    // Low depths are stretched over the full range: 2 of 3 becomes 2 * 85 = 0xAA, and 7 of 15
    // becomes 7 * 17 = 0x77. Sixteen-bit samples keep their high byte without rounding, so 0x9AFF
    // gives 0x9A. Files with neither an alpha channel nor tRNS get a fourth byte of 0; with tRNS,
    // the matching colour gets 0 and other colours 255.
    const std::vector<ColourCase> cases = {
        {"grey 1 bit", {.bitDepth = 1, .colourType = 0}, {1}, Bgra(255, 255, 255, 0), false},
        {"grey 2 bits", {.bitDepth = 2, .colourType = 0}, {2}, Bgra(0xAA, 0xAA, 0xAA, 0), false},
        {"grey 4 bits", {.bitDepth = 4, .colourType = 0}, {7}, Bgra(0x77, 0x77, 0x77, 0), false},
        {"grey 8 bits", {.bitDepth = 8, .colourType = 0}, {0x42}, Bgra(0x42, 0x42, 0x42, 0), false},
        {"grey 16 bits: the high byte", {.bitDepth = 16, .colourType = 0}, {0x9AFF}, Bgra(0x9A, 0x9A, 0x9A, 0), false},
        {"grey with alpha", {.bitDepth = 8, .colourType = 4}, {0x31, 0x80}, Bgra(0x31, 0x31, 0x31, 0x80), true},
        {"grey with alpha, 16 bits",
         {.bitDepth = 16, .colourType = 4},
         {0x3100, 0x80FF},
         Bgra(0x31, 0x31, 0x31, 0x80),
         true},
        {"grey with tRNS, the transparent grey",
         {.bitDepth = 8, .colourType = 0, .transparentColour = true, .transparent = {0, 0, 0, 0, 0x31}},
         {0x31},
         Bgra(0x31, 0x31, 0x31, 0),
         true},
        {"grey with tRNS, another grey",
         {.bitDepth = 8, .colourType = 0, .transparentColour = true, .transparent = {0, 0, 0, 0, 0x31}},
         {0x32},
         Bgra(0x32, 0x32, 0x32, 255),
         true},
        {"RGB", {.bitDepth = 8, .colourType = 2}, {1, 2, 3}, Bgra(3, 2, 1, 0), false},
        {"RGB 16 bits", {.bitDepth = 16, .colourType = 2}, {0x0100, 0x02FF, 0x0380}, Bgra(3, 2, 1, 0), false},
        {"RGB with tRNS, the transparent colour",
         {.bitDepth = 8, .colourType = 2, .transparentColour = true, .transparent = {0, 1, 2, 3, 0}},
         {1, 2, 3},
         Bgra(3, 2, 1, 0),
         true},
        {"RGB with tRNS, another colour",
         {.bitDepth = 8, .colourType = 2, .transparentColour = true, .transparent = {0, 1, 2, 3, 0}},
         {1, 2, 4},
         Bgra(4, 2, 1, 255),
         true},
        {"RGBA", {.bitDepth = 8, .colourType = 6}, {1, 2, 3, 4}, Bgra(3, 2, 1, 4), true},
        {"RGBA 16 bits", {.bitDepth = 16, .colourType = 6}, {0x0100, 0x0200, 0x0300, 0x0400}, Bgra(3, 2, 1, 4), true},
    };
    for (const ColourCase& c : cases) {
        // The same samples go to each pixel, so checking the one at (0, 0) is enough.
        const Bytes file = png_files::Encode(c.layout, [&](std::uint32_t, std::uint32_t) { return c.samples; });
        ASSERT_FALSE(file.empty()) << c.name;
        Loaded loaded = LoadPng(file);
        ASSERT_EQ(loaded.result, S_OK) << c.name;
        EXPECT_EQ(loaded.picture->HasAlpha(), c.hasAlpha) << c.name;
        EXPECT_EQ(HexPixel(PixelAt(*loaded.picture, 0, 0)), HexPixel(c.expected)) << c.name;

        BgImageInfo info{};
        ASSERT_EQ(ref_ptr<KLibPNGLoader>::New()->GetInfo(StreamOf(file).Get(), &info), S_OK) << c.name;
        // GetInfo has to agree with a full load, which means counting a tRNS chunk as alpha and
        // not only colour types 4 and 6.
        EXPECT_EQ(info.hasAlpha, c.hasAlpha ? 1 : 0) << c.name;
    }
}

TEST(PngLoaderTest, InterlacedFilesGiveThePixelsOfThePlainFile) {
    for (const int colourType : {0, 2, 6}) {
        // PNG interlacing works in 8 x 8 blocks. 37 and 19 are not multiples of 8, so the passes
        // also have to cope with partial blocks at the right and bottom edges.
        Layout layout{.width = 37, .height = 19, .bitDepth = 8, .colourType = colourType};
        const png_files::SampleFunction samples = [](std::uint32_t x, std::uint32_t y) {
            // Four values are returned whatever the colour type, though grey has one channel and
            // RGB three.
            return std::vector<std::uint32_t>{(x * 7 + y) & 255, (x * y) & 255, (x + 3 * y) & 255, (x ^ y) & 255};
        };
        Loaded plain = LoadPng(png_files::Encode(layout, samples));
        // Only this field changes between the two encodings, so any difference in the pixels comes
        // from the interlacing.
        layout.interlaced = true;
        Loaded interlaced = LoadPng(png_files::Encode(layout, samples));
        ASSERT_EQ(plain.result, S_OK);
        ASSERT_EQ(interlaced.result, S_OK);
        EXPECT_EQ(FirstDifference(*interlaced.picture, PixelsOf(*plain.picture)), "") << colourType;
    }
}

TEST(PngLoaderTest, TheAlphaOptionOverridesTheFileOnlyWhenWrittenExactly) {
    const Bytes rgb = png_files::Encode({.colourType = 2}, [](auto, auto) {
        return std::vector<std::uint32_t>{9, 8, 7};
    });
    const Bytes grey = png_files::Encode({.colourType = 0}, [](auto, auto) { return std::vector<std::uint32_t>{5}; });
    const Bytes rgba = png_files::Encode({.colourType = 6}, [](auto, auto) {
        return std::vector<std::uint32_t>{9, 8, 7, 0x33};
    });
    struct Case {
        const char* name;
        // A reference, so the three files above must outlive the table.
        const Bytes& file;
        std::string options;
        bool hasAlpha;
        std::uint32_t pixel;
    };
    // A command or value in the wrong letter case is no error: the load succeeds and the file's
    // own alpha setting stands. Disabling alpha clears only the picture's flag, which is why 0x33
    // remains in the pixel.
    const std::vector<Case> cases = {
        {"RGB enabled: alpha bytes 0", rgb, "<png alpha=enable>", true, Bgra(7, 8, 9, 0)},
        {"grey enabled: alpha bytes 255", grey, "<png alpha=enable>", true, Bgra(5, 5, 5, 255)},
        {"RGBA disabled keeps the file's alpha bytes", rgba, "<png alpha=disable>", false, Bgra(7, 8, 9, 0x33)},
        {"command in capitals", rgb, "<PNG alpha=enable>", false, Bgra(7, 8, 9, 0)},
        {"value in capitals", rgb, "<png alpha=Enable>", false, Bgra(7, 8, 9, 0)},
        {"the later command counts", rgba, "<png alpha=enable><png alpha=disable>", false, Bgra(7, 8, 9, 0x33)},
        {"an absent value changes nothing", rgba, "<png depth=8>", true, Bgra(7, 8, 9, 0x33)},
    };
    for (const Case& c : cases) {
        Loaded loaded = LoadPng(c.file, c.options);
        ASSERT_EQ(loaded.result, S_OK) << c.name;
        EXPECT_EQ(loaded.picture->HasAlpha(), c.hasAlpha) << c.name;
        EXPECT_EQ(HexPixel(PixelAt(*loaded.picture, 0, 0)), HexPixel(c.pixel)) << c.name;
    }
}

TEST(PngLoaderTest, DamagedFilesFailQuietlyWithTheStreamKept) {
    const Bytes good =
        png_files::Encode({.width = 40, .height = 30, .colourType = 2}, [](std::uint32_t x, std::uint32_t y) {
            return std::vector<std::uint32_t>{x * 5 & 255, y * 7 & 255, (x ^ y) & 255};
        });
    std::vector<Chunk> chunks = png_files::ChunksOf(good);
    // The "no IEND" case simply drops the last chunk, so that chunk has to be IEND.
    ASSERT_EQ(chunks.back().type, "IEND");

    Bytes badCrc = good;
    // The header chunk takes 4 bytes of length, 4 of type, 13 of data and 4 of CRC, 25 in all, so
    // the next chunk starts at offset 33.
    const std::size_t idatAt = 8 + 25;  // after the signature and the 13-byte header chunk
    // Makes sure no other chunk stands between the header and the image data; the offsets used for
    // the damage rely on it.
    ASSERT_EQ(std::string(badCrc.begin() + idatAt + 4, badCrc.begin() + idatAt + 8), "IDAT");
    // Eight bytes of length and type plus the data length lead to the CRC, and + 1 picks its
    // second byte. The image data stays intact, so only the CRC check can refuse this file.
    badCrc[idatAt + 8 + png_files::Big32(&badCrc[idatAt]) + 1] ^= 0x40;

    Bytes cut = good;
    // Keeps the chunk's length and type and 12 bytes of its data, so the stored length promises
    // more than the file has.
    cut.resize(idatAt + 20);

    std::vector<Chunk> noEnd = chunks;
    noEnd.pop_back();

    // chunks[1] is the small file's image data. It does not fit the new header, but that does not
    // matter, since the size alone must cause the refusal.
    const Bytes huge = png_files::FileOf({{"IHDR", png_files::Header(100000, 100000, 8, 2)}, chunks[1], {"IEND", {}}});
    // Each side is within the limit here; it is the 20000 * 20000 * 4 = 1,600,000,000 bytes that
    // pass 2^28.
    const Bytes tooManyPixels =
        png_files::FileOf({{"IHDR", png_files::Header(20000, 20000, 8, 2)}, chunks[1], {"IEND", {}}});
    struct Case {
        const char* name;
        Bytes file;
    };
    const std::vector<Case> cases = {
        {"bad IDAT CRC", badCrc},
        {"IDAT cut short", cut},
        {"no IEND", png_files::FileOf(noEnd)},
        {"IHDR of 100000 x 100000", huge},
        {"w x h x 4 past 2^28", tooManyPixels},
        {"not a PNG", Bytes(64, 'x')},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        ref_ptr<KLibMemStream> stream = StreamOf(c.file, 0);
        EXPECT_EQ(LoadWith(*ref_ptr<KLibPNGLoader>::New(), stream.Get()).result, E_FAIL) << c.name;
        EXPECT_EQ(stream->Tell(), 0u) << c.name;
        // By default libpng prints its errors and warnings to stderr, so an empty capture means
        // that none went that way.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
    }
    // The header alone does not show what is wrong later.
    EXPECT_EQ(ref_ptr<KLibPNGLoader>::New()->CanLoad(StreamOf(badCrc).Get()), S_OK);
    EXPECT_EQ(ref_ptr<KLibPNGLoader>::New()->CanLoad(StreamOf(huge).Get()), E_FAIL);
    BgImageInfo info{1, 2, 3};
    EXPECT_EQ(ref_ptr<KLibPNGLoader>::New()->GetInfo(StreamOf(tooManyPixels).Get(), &info), E_FAIL);
    // The 1 put in beforehand is still there: a refused GetInfo does not write a width.
    EXPECT_EQ(info.width, 1);
}

TEST(PngLoaderTest, CallsReadFromTheStreamsPositionAndPutItBack) {
    const Bytes file = png_files::Encode({.width = 3, .height = 2, .colourType = 6}, [](auto x, auto) {
        return std::vector<std::uint32_t>{x, 2, 3, 4};
    });
    Bytes prefixed(11, 0xCC);
    // Eleven filler bytes put the PNG signature away from offset 0, so a loader that went back to
    // the start of the stream would fail.
    prefixed.insert(prefixed.end(), file.begin(), file.end());
    ref_ptr<KLibMemStream> stream = StreamOf(prefixed, 11);
    ref_ptr<KLibPNGLoader> loader = ref_ptr<KLibPNGLoader>::New();
    EXPECT_EQ(loader->CanLoad(stream.Get()), S_OK);
    EXPECT_EQ(stream->Tell(), 11u);
    BgImageInfo info{};
    EXPECT_EQ(loader->GetInfo(stream.Get(), &info), S_OK);
    EXPECT_EQ(stream->Tell(), 11u);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(LoadWith(*loader, stream.Get()).result, S_OK);
    // Even a successful load puts the position back, whereas the PGX loader leaves the stream
    // after the bytes it read.
    EXPECT_EQ(stream->Tell(), 11u);
    stream->Seek(0);
    // From offset 0 the loader meets the filler, not the signature; it must not search ahead for
    // it.
    EXPECT_EQ(loader->CanLoad(stream.Get()), E_FAIL);
    EXPECT_EQ(stream->Tell(), 0u);
}

TEST(PngCodecTest, InfoEntriesTravelAsKinfChunksAfterTheImageData) {
    ref_ptr<IKBg> picture = PictureOf(2, 2, true, 0x80402010u);
    picture->SetInfo("a", BufferHolding("\x01\x02").Get());
    picture->SetInfo("b", BufferHolding("").Get());
    picture->SetInfo("none", nullptr);  // no bytes to hand out: left out
    const Bytes file = SavePng(*picture);

    const std::vector<Chunk> chunks = png_files::ChunksOf(file);
    // The entries must stand between IDAT and IEND, because the loader ignores a kinf chunk that
    // comes before the image data.
    EXPECT_EQ(ChunkTypes(file), (std::vector<std::string>{"IHDR", "IDAT", "kinf", "kinf", "IEND"}));
    // The check above lets the test go on after a failure, so this one guards the indexing below.
    ASSERT_EQ(chunks.size(), 5u);
    // A chunk holds the name, a zero byte and then the value: 'a', 00, 01 02. The value's length
    // is not stored; it is whatever remains of the chunk.
    EXPECT_EQ(chunks[2].data, (Bytes{0x61, 0x00, 0x01, 0x02}));
    // An empty value still gets its chunk, which ends with the zero byte after the name.
    EXPECT_EQ(chunks[3].data, (Bytes{0x62, 0x00}));

    Loaded loaded = LoadPng(file);
    ASSERT_EQ(loaded.result, S_OK);
    EXPECT_EQ(InfoCount(*loaded.picture), 2);
    EXPECT_EQ(InfoBytes(*loaded.picture, "a"), "\x01\x02");
    EXPECT_EQ(InfoBytes(*loaded.picture, "b"), "");
}

TEST(PngCodecTest, KinfChunksBeforeTheImageDataOrWithoutAZeroByteAreIgnored) {
    ref_ptr<IKBg> picture = PictureOf(2, 1, false, 0x112233u);
    const Bytes plain = SavePng(*picture);
    // Gives the cases below a starting file without any kinf chunk, so each entry they count comes
    // from the chunk they insert.
    EXPECT_EQ(ChunkTypes(plain), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    const std::vector<Chunk> chunks = png_files::ChunksOf(plain);
    struct Case {
        const char* name;
        std::vector<Chunk> chunks;
        std::int32_t entries;
    };
    // The zero byte is what makes a chunk an entry: {0, 7} has an empty name and still counts,
    // while {'x', 'y'} has no end of name and does not. Chunk types are compared with their letter
    // case, so "kinF" is a different chunk. None of these makes the load fail.
    const std::vector<Case> cases = {
        {"before the image data", png_files::WithChunkBefore(chunks, "IDAT", {"kinf", {'x', 0, 1}}), 0},
        {"without a zero byte", png_files::WithChunkBefore(chunks, "IEND", {"kinf", {'x', 'y'}}), 0},
        {"empty", png_files::WithChunkBefore(chunks, "IEND", {"kinf", {}}), 0},
        {"empty name", png_files::WithChunkBefore(chunks, "IEND", {"kinf", {0, 7}}), 1},
        {"another private chunk", png_files::WithChunkBefore(chunks, "IEND", {"kinF", {'x', 0, 1}}), 0},
    };
    for (const Case& c : cases) {
        Loaded loaded = LoadPng(png_files::FileOf(c.chunks));
        ASSERT_EQ(loaded.result, S_OK) << c.name;
        EXPECT_EQ(InfoCount(*loaded.picture), c.entries) << c.name;
    }
}

TEST(PngCodecTest, AnInfoEntryHoldingASettingsTreeIsReadIntoTheInfoNode) {
    ref_ptr<KLibCDBNode> tree = ref_ptr<KLibCDBNode>::New();
    tree->SetLong("PgxInfo/width", 64);
    IKBuffer* image = nullptr;
    ASSERT_GT(tree->SaveToBuffer(&image), 0u);
    ref_ptr<IKBuffer> held;
    held.ResetCom(image);
    // Gives back the reference received from SaveToBuffer; from here on held alone keeps the
    // buffer alive for the test.
    image->Release();

    ref_ptr<IKBg> picture = PictureOf(1, 1, false, 0);
    // The serialized tree travels as the value of an ordinary entry, in a kinf chunk like any
    // other.
    picture->SetInfo("info", held.Get());
    Loaded loaded = LoadPng(SavePng(*picture));
    ASSERT_EQ(loaded.result, S_OK);
    // Must stop the test on failure, because the next line goes through the pointer.
    ASSERT_NE(loaded.picture->GetInfoNode(), nullptr);
    EXPECT_EQ(loaded.picture->GetInfoNode()->GetLong("PgxInfo/width"), 64);
}

TEST(PngSaverTest, WritesEightBitSamplesWhateverTheOptionsSay) {
    ref_ptr<IKBg> picture = NewPicture(5, 4, false);
    // The largest value is 4 * 40 + 3 * 3000 = 9160, so the top byte stays 0. A larger one would
    // be lost in a file without alpha and the comparison would fail.
    Paint(*picture, [](std::int32_t x, std::int32_t y) { return static_cast<std::uint32_t>(x * 40 + y * 3000); });
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // compile here.
    for (const char* options :
         {static_cast<const char*>(nullptr), "", "<jpeg quality=3>", "<png depth=16>", "<png depth=0>", "<png>"}) {
        const Bytes file = SavePng(*picture, options);
        const std::vector<Chunk> chunks = png_files::ChunksOf(file);
        ASSERT_FALSE(chunks.empty());
        // The header data starts with four bytes each of width and height, so byte 8 is the bit
        // depth and byte 9 the colour type.
        EXPECT_EQ(chunks[0].data[8], 8) << (options ? options : "null");
        EXPECT_EQ(chunks[0].data[9], PNG_COLOR_TYPE_RGB);
        Loaded loaded = LoadPng(file);
        ASSERT_EQ(loaded.result, S_OK);
        // Without alpha the fourth byte is not written and comes back 0.
        EXPECT_EQ(FirstDifference(*loaded.picture, PixelsOf(*picture)), "");
    }
}

TEST(PngSaverTest, PicturesWithAlphaComeBackToTheByte) {
    ref_ptr<IKBg> picture = NewPicture(31, 17, true);
    Paint(*picture, [](std::int32_t x, std::int32_t y) {
        // x * y reaches 30 * 16 = 480; shifted as an unsigned value it keeps only its low eight
        // bits, 0xE0. The pixel at (0, 1) is 0x00110D0B, fully transparent but coloured, and its
        // colour has to survive as well.
        return static_cast<std::uint32_t>(x * 0x01030507 ^ y * 0x00110D0B) | static_cast<std::uint32_t>(x * y) << 24;
    });
    const Bytes file = SavePng(*picture);
    EXPECT_EQ(png_files::ChunksOf(file)[0].data[9], PNG_COLOR_TYPE_RGB_ALPHA);
    Loaded loaded = LoadPng(file);
    ASSERT_EQ(loaded.result, S_OK);
    EXPECT_TRUE(loaded.picture->HasAlpha());
    EXPECT_EQ(FirstDifference(*loaded.picture, PixelsOf(*picture)), "");
}

// A picture wider or taller than any loader takes is not written: the file
// could never be read back.
TEST(PngSaverTest, RefusesAPictureTheLoadersRefuse) {
    // 32768 is one more than the largest side the loaders take, tried once as width and once as
    // height.
    for (const auto& [width, height] : {std::pair{32768, 1}, std::pair{1, 32768}}) {
        ref_ptr<IKBg> picture = PictureOf(width, height, true, 0x80402010u);
        ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
        EXPECT_EQ(ref_ptr<KLibPNGSaver>::New()->Save(stream.Get(), picture.Get(), nullptr), E_FAIL)
            << width << " x " << height;
        // The refusal has to come before the signature is written, so that no partial file is
        // left.
        EXPECT_EQ(stream->GetSize(), 0u) << width << " x " << height;
    }
    // The largest side the loaders take is written and read back.
    ref_ptr<IKBg> widest = PictureOf(32767, 1, false, 0x00402010u);
    Loaded loaded = LoadPng(SavePng(*widest));
    ASSERT_EQ(loaded.result, S_OK);
    EXPECT_EQ(loaded.picture->GetExtent()->width, 32767);
}

TEST(PngSaverTest, ReportsAStreamThatTakesTooLittleAndHasNoMemoryForm) {
    ref_ptr<IKBg> picture = NewPicture(64, 64, true);
    Paint(*picture, [](std::int32_t x, std::int32_t y) { return static_cast<std::uint32_t>(x * 977 + y * 131); });
    // Room for 100 bytes covers the signature and the header chunk, so the write fails later, once
    // saving is under way.
    ref_ptr<ShortWriteStream> stream = ref_ptr<ShortWriteStream>::New(100);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ref_ptr<KLibPNGSaver>::New()->Save(stream.Get(), picture.Get(), nullptr), E_FAIL);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // This stream takes everything, so here the failure comes from the picture, which was never
    // given a size.
    EXPECT_EQ(ref_ptr<KLibPNGSaver>::New()->Save(ref_ptr<KLibMemStream>::New().Get(), NewPicture().Get(), nullptr),
              E_FAIL);

    ref_ptr<IKBuffer> buffer = BufferHolding("kept");
    // SaveToBuffer returns kBgSaved but leaves the buffer's old contents in place, so for PNG this
    // result does not mean that any bytes were produced.
    EXPECT_EQ(ref_ptr<KLibPNGSaver>::New()->SaveToBuffer(buffer.Get(), picture.Get(), nullptr), kBgSaved);
    EXPECT_EQ(std::string(static_cast<const char*>(buffer->GetPointer()), buffer->GetSize()), "kept");
}

}  // namespace

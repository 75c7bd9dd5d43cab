// The JPEG loader: colour spaces, cut and damaged files, the limits, and the
// info entries of APP15 segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/jpeg_codec.h"
#include "tests/fixtures/info_block.h"
#include "tests/fixtures/jpeg_files.h"
#include "tests/image/codec_test_support.h"

namespace jpeg_loader_test {

using jpeg_files::Layout;

// Gentle gradients (no wrap up to 40 x 24 pixels), which JPEG keeps closely.
std::uint32_t Smooth(std::uint32_t x, std::uint32_t y) {
    // Each channel is masked to 8 bits so a sum cannot spill into its neighbour. At 40 x 24 the
    // largest values are 39 * 5 = 195, 23 * 9 = 207 and 62 * 3 = 186, so the masks change nothing.
    // A wider picture wraps (52 * 5 = 260 becomes 4), which puts a hard edge in the gradient;
    // tests that compare colours against it must stay within the small size.
    return (x * 5 & 255) << 16 | (y * 9 & 255) << 8 | ((x + y) * 3 & 255);
}

// Stays below the wrap for the sizes used here: at 20 x 10 the last pixel is 19 * 9 + 9 * 3 = 198.
std::uint32_t Grey(std::uint32_t x, std::uint32_t y) { return (x * 9 + y * 3) & 255; }

// The same layout sizes the rows and drives the encoder, so the two cannot disagree about width,
// height or components.
Bytes ColourFile(const Layout& layout = {}) { return jpeg_files::Encode(layout, jpeg_files::SampleRows(layout, Smooth)); }

// A new loader for each call keeps one load from influencing the next. The temporary lives until
// the end of the full expression, so the reference stays valid for the whole load.
Loaded LoadJpeg(const Bytes& file, const std::string& options = "") {
    return LoadBytesWith(*ref_ptr<KLibJPEGLoader>::New(), file, options);
}

// The largest difference of a colour channel between the picture and the
// function's pixels; fourth bytes must be 0.
int LargestDifference(IKBg& picture, std::uint32_t (*expected)(std::uint32_t, std::uint32_t)) {
    // A picture without pixels would also give 0, so a small result means something only after the
    // caller has asserted that the load succeeded.
    int largest = 0;
    const KLibSize extent = *picture.GetExtent();
    for (std::int32_t y = 0; y < extent.height; ++y) {
        for (std::int32_t x = 0; x < extent.width; ++x) {
            const std::uint32_t got = PixelAt(picture, x, y);
            const std::uint32_t want = expected(std::uint32_t(x), std::uint32_t(y));
            // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that
            // returns void.
            EXPECT_EQ(got >> 24, 0u);
            // Shifts 0, 8 and 16 visit blue, green and red. The bytes become int before the
            // subtraction: 10 against 12 gives -2 and so 2, where unsigned arithmetic would wrap
            // to a huge number.
            for (int shift = 0; shift < 24; shift += 8)
                largest = std::max(largest, std::abs(int(got >> shift & 255) - int(want >> shift & 255)));
        }
    }
    return largest;
}

TEST(JpegLoaderTest, DecodesBaselineAndProgressiveColourFiles) {
    for (const bool progressive : {false, true}) {
        Layout layout{.width = 40, .height = 24, .quality = 95, .progressive = progressive};
        const Bytes file = ColourFile(layout);
        // Checks the fixture first: if the encoder ignored the flag, both rounds would test the
        // same kind of file and still pass.
        ASSERT_EQ(jpeg_files::FactsOf(file).progressive, progressive);
        Loaded loaded = LoadJpeg(file);
        ASSERT_EQ(loaded.result, S_OK) << progressive;
        EXPECT_FALSE(loaded.picture->HasAlpha());
        EXPECT_EQ(loaded.picture->GetExtent()->width, 40);
        EXPECT_EQ(loaded.picture->GetExtent()->height, 24);
        // JPEG is lossy, so the pixels are held to a bound of 12 out of 255 and not to equality;
        // the library comparison below is the exact one.
        EXPECT_LE(LargestDifference(*loaded.picture, Smooth), 12) << progressive;
        EXPECT_EQ(InfoCount(*loaded.picture), 0);
    }
}

// Noise over gradients: files of many bytes per pixel, so that the larger
// pictures span many blocks of the stream.
std::uint32_t Noisy(std::uint32_t x, std::uint32_t y) {
    // A hash of the coordinates rather than a random generator, so every run encodes the same
    // picture. The unsigned products wrap modulo 2^32 by definition.
    std::uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // Red and green are a gradient plus 0 to 63 of noise, blue is noise alone. The masks keep a
    // sum in its own byte: 250 + 20 = 270 becomes 14.
    return ((x + (h & 63)) & 255) << 16 | ((y * 3 + (h >> 8 & 63)) & 255) << 8 | (h >> 16 & 255);
}

// libjpeg's own decode of the file to B, G, R, X rows, the fourth bytes
// cleared; empty when it fails. Locals of the jump frame are trivially
// destructible.
bool DecodeInto(jpeg_decompress_struct* info, const Bytes* file, std::vector<std::uint32_t>* pixels,
                jpeg_files::QuietError* error) {
    // setjmp returns 0 on the direct call and nonzero when the error handler jumps back, so a
    // libjpeg error anywhere below ends here as false. The vector belongs to the caller, so the
    // jump skips no destructor of this frame.
    if (setjmp(error->jump)) return false;
    // The library reads from this memory without copying it, so the file must outlive the decode.
    jpeg_mem_src(info, file->data(), static_cast<unsigned long>(file->size()));
    jpeg_read_header(info, TRUE);
    // Has to stand between the two calls: jpeg_read_header sets the default output space and would
    // overwrite an earlier choice, and jpeg_start_decompress fixes it.
    info->out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(info);
    // The output size is known only once decompression has started. One 32-bit element holds the
    // four bytes of a pixel, so a row is output_width elements long.
    pixels->assign(std::size_t(info->output_width) * info->output_height, 0);
    // jpeg_read_scanlines advances output_scanline itself, which both ends the loop and moves the
    // row pointer on.
    while (info->output_scanline < info->output_height) {
        JSAMPROW row =
            reinterpret_cast<JSAMPROW>(pixels->data() + std::size_t(info->output_scanline) * info->output_width);
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    // The library does not promise a value for the X byte, while the loader's pixels carry 0
    // there; without the mask an exact comparison could fail on bytes that hold no colour.
    for (std::uint32_t& p : *pixels) p &= 0x00FFFFFFu;
    return true;
}

std::vector<std::uint32_t> LibraryDecode(const Bytes& file) {
    jpeg_decompress_struct info{};
    jpeg_files::QuietError error{};
    // The error manager has to be in place before the decompressor is created, since creation
    // already reports through it.
    info.err = jpeg_files::Quieted(error);
    jpeg_create_decompress(&info);
    std::vector<std::uint32_t> pixels;
    // An error part way leaves the vector sized and partly filled, so it is emptied to make
    // failure visible to the caller's size check.
    if (!DecodeInto(&info, &file, &pixels, &error)) pixels.clear();
    // Runs after success and failure alike and frees what the library allocated for the decode.
    jpeg_destroy_decompress(&info);
    return pixels;
}

// The loader's pixels are the library's decode byte for byte, whatever the
// row lengths (odd ones included), the heights against the rows decoded at
// a time, the sampling, the scan order and the file's length.
TEST(JpegLoaderTest, EveryPixelIsTheLibrarysOwnDecode) {
    struct Case {
        Layout layout;
        const char* name;
    };
    const Case cases[] = {
        {{.width = 1, .height = 1}, "one pixel"},
        {{.width = 5, .height = 17}, "odd width, a row past a strip"},
        {{.width = 33, .height = 40, .lumaHorizontal = 1, .lumaVertical = 1}, "no subsampling"},
        {{.width = 47, .height = 31, .lumaHorizontal = 2, .lumaVertical = 1}, "horizontal subsampling"},
        {{.width = 61, .height = 29, .components = 1, .inputSpace = JCS_GRAYSCALE}, "grey"},
        {{.width = 70, .height = 45, .progressive = true}, "progressive"},
        {{.width = 643, .height = 301, .quality = 98}, "a file of many stream blocks"},
        {{.width = 640, .height = 240, .quality = 98, .progressive = true}, "progressive, many blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = jpeg_files::Encode(c.layout, jpeg_files::SampleRows(c.layout, Noisy));
        ASSERT_FALSE(file.empty());
        const std::vector<std::uint32_t> expected = LibraryDecode(file);
        // Catches a failed library decode, which gives size 0, and guards the indexing of expected
        // below.
        ASSERT_EQ(expected.size(), std::size_t(c.layout.width) * c.layout.height);
        Loaded loaded = LoadJpeg(file);
        ASSERT_EQ(loaded.result, S_OK);
        // Mismatches are counted and reported once; a broken decode of the 643 x 301 case could
        // otherwise print 193,543 failures.
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < c.layout.height; ++y)
            for (std::uint32_t x = 0; x < c.layout.width; ++x)
                if (PixelAt(*loaded.picture, std::int32_t(x), std::int32_t(y)) != expected[y * c.layout.width + x])
                    ++wrong;
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(JpegLoaderTest, GreyscaleFilesGiveEqualColourBytes) {
    const Layout layout{.width = 20, .height = 10, .components = 1, .inputSpace = JCS_GRAYSCALE};
    Loaded loaded = LoadJpeg(jpeg_files::Encode(layout, jpeg_files::SampleRows(layout, Grey)));
    ASSERT_EQ(loaded.result, S_OK);
    for (const std::uint32_t pixel : PixelsOf(*loaded.picture)) {
        EXPECT_EQ(pixel >> 24, 0u);
        EXPECT_EQ(pixel & 255, pixel >> 8 & 255);
        EXPECT_EQ(pixel & 255, pixel >> 16 & 255);
    }
    // Multiplying by 0x010101 copies the grey value into the three colour bytes: 0x42 becomes
    // 0x424242, with byte 3 left 0.
    EXPECT_LE(
        LargestDifference(*loaded.picture, [](std::uint32_t x, std::uint32_t y) { return Grey(x, y) * 0x010101u; }), 6);
}

TEST(JpegLoaderTest, RefusesWhatItCannotOrMustNotDecode) {
    const Layout cmyk{.components = 4, .inputSpace = JCS_CMYK, .fileSpace = JCS_CMYK};
    const Layout ycck{.components = 4, .inputSpace = JCS_CMYK, .fileSpace = JCS_YCCK};
    // The factor gives the four bytes of a sample different slopes along x, so the four components
    // do not carry the same data.
    const auto cmykRows = [](const Layout& layout) {
        return jpeg_files::SampleRows(layout, [](std::uint32_t x, std::uint32_t y) { return x * 0x01020304u + y; });
    };
    // A file whose frame declares 65500 x 65500 pixels.
    Bytes huge = ColourFile();
    // Starts behind the two-byte start marker and looks for the baseline frame header FF C0. The
    // bound keeps i + 8, the last byte patched, inside the file.
    for (std::size_t i = 2; i + 9 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            // Marker, length and precision take five bytes, so the height lies at i + 5 and the
            // width at i + 7, high byte first. 0xFFDC is 65500, the largest side libjpeg accepts
            // by default; at 4 bytes a pixel the picture would need 17,161,000,000 bytes.
            for (const std::size_t at : {i + 5, i + 7}) {
                huge[at] = 0xFF;
                huge[at + 1] = 0xDC;
            }
            break;
        }
    }
    const Bytes good = ColourFile();
    struct Case {
        const char* name;
        Bytes file;
    };
    const std::vector<Case> cases = {
        {"CMYK", jpeg_files::Encode(cmyk, cmykRows(cmyk))},
        {"YCCK", jpeg_files::Encode(ycck, cmykRows(ycck))},
        {"65500 x 65500", huge},
        {"cut before the first scan",
         Bytes(good.begin(), good.begin() + std::ptrdiff_t(jpeg_files::StartOfScan(good)))},
        {"not a JPEG", Bytes(300, 0x42)},
        {"nothing", Bytes()},
    };
    // CanLoad and GetInfo refuse what Load refuses, so the load manager
    // reports such a file unloadable and the stream probe passes it by.
    for (const Case& c : cases) {
        // If the encoder failed, its empty file would be refused too and the case would pass for
        // the wrong reason. The check stands before the capture starts, so leaving the test here
        // leaves no capture open.
        ASSERT_FALSE(c.file.empty() && std::string(c.name) != "nothing") << c.name;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(LoadJpeg(c.file).result, E_FAIL) << c.name;
        ref_ptr<KLibJPEGLoader> loader = ref_ptr<KLibJPEGLoader>::New();
        ref_ptr<KLibMemStream> stream = StreamOf(c.file);
        EXPECT_EQ(loader->CanLoad(stream.Get()), E_FAIL) << c.name;
        EXPECT_EQ(stream->Tell(), 0u);
        // Recognisable values: the width must still be 1 after the failed GetInfo, which shows
        // that a refusal does not write it.
        BgImageInfo info{1, 2, 3};
        EXPECT_EQ(loader->GetInfo(stream.Get(), &info), E_FAIL) << c.name;
        EXPECT_EQ(info.width, 1);
        EXPECT_EQ(stream->Tell(), 0u);
        // libjpeg's standard error handler prints to stderr; the loader has to keep such messages
        // to itself.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
    }
}

TEST(JpegLoaderTest, StopsProgressiveFilesOfMoreThan500Scans) {
    Layout layout{.width = 16, .height = 16, .components = 1, .inputSpace = JCS_GRAYSCALE, .progressive = true};
    layout.scans = jpeg_files::ManyScans();
    // Without this a shorter fixture list would leave the limit untested.
    ASSERT_GT(layout.scans.size(), 500u);
    const Bytes file = jpeg_files::Encode(layout, jpeg_files::SampleRows(layout, Grey));
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(LoadJpeg(file).result, E_FAIL);

    // Only the scan list gets shorter. The same picture and settings then load, which pins the
    // refusal above on the number of scans.
    layout.scans.resize(1 + 8 * 30);  // 241 scans: decoded
    const Bytes fewer = jpeg_files::Encode(layout, jpeg_files::SampleRows(layout, Grey));
    EXPECT_EQ(LoadJpeg(fewer).result, S_OK);
}

TEST(JpegLoaderTest, AFileCutInsideItsScanLoadsWithTheRowsTheLibraryFills) {
    const Layout layout{.width = 64, .height = 64};
    const Bytes file = ColourFile(layout);
    const std::size_t scan = jpeg_files::StartOfScan(file);
    // Three cuts: shortly after the scan begins, half way through its data, and just before the
    // two-byte end marker.
    for (const std::size_t keep : {scan + 40, scan + (file.size() - scan) / 2, file.size() - 2}) {
        ::testing::internal::CaptureStderr();
        Loaded loaded = LoadJpeg(Bytes(file.begin(), file.begin() + std::ptrdiff_t(keep)));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(loaded.result, S_OK) << keep;
        // The picture keeps the height the header declares, however few rows the remaining data
        // covers.
        EXPECT_EQ(loaded.picture->GetExtent()->height, 64);
    }
}

TEST(JpegLoaderTest, DamagedScanDataNeverEndsTheProcess) {
    const Bytes file = ColourFile({.width = 48, .height = 48});
    const std::size_t scan = jpeg_files::StartOfScan(file);
    for (std::size_t step = 0; step < 40; ++step) {
        Bytes damaged = file;
        // A three-component scan header is 14 bytes long, so the damage starts in the coded data,
        // and the last two bytes, the end marker, stay whole. Each step shifts the start and
        // widens the stride: step 0 changes every 7th byte, step 39 every 46th. The XOR can also
        // turn 0xA5 into 0xFF and so fake a marker.
        for (std::size_t i = scan + 14 + step; i + 2 < damaged.size(); i += 7 + step) damaged[i] ^= 0x5A;
        const HRESULT result = LoadJpeg(damaged).result;
        // Whether a damaged file still decodes depends on the bytes hit, so both answers pass; a
        // crash or another code does not.
        EXPECT_TRUE(result == S_OK || result == E_FAIL);
    }
}

TEST(JpegLoaderTest, TheLastApp15SegmentGivesTheInfoEntries) {
    struct Case {
        const char* name;
        std::vector<Bytes> blocks;
        std::int32_t entries;
        std::string second;
    };
    // The second row shows that there is no falling back: an invalid last block leaves no entries,
    // even with a valid one before it.
    const std::vector<Case> cases = {
        {"two valid blocks", {InfoBlock("first", "1"), InfoBlock("second", "2")}, 1, "2"},
        {"a valid then an invalid block", {InfoBlock("first", "1"), Bytes{'Q', 'M', 'V', 0, 1}}, 0, "<none>"},
        {"none", {}, 0, "<none>"},
    };
    for (const Case& c : cases) {
        Layout layout;
        for (const Bytes& block : c.blocks) layout.markers.push_back({JPEG_APP0 + 15, block});
        Loaded loaded = LoadJpeg(ColourFile(layout));
        ASSERT_EQ(loaded.result, S_OK) << c.name;
        EXPECT_EQ(InfoCount(*loaded.picture), c.entries) << c.name;
        EXPECT_EQ(InfoBytes(*loaded.picture, "second"), c.second) << c.name;
        // Holds for all three rows, since the block with this name is either followed by another
        // or absent.
        EXPECT_EQ(InfoBytes(*loaded.picture, "first"), "<none>") << c.name;
    }
}

TEST(JpegLoaderTest, EveryCallPutsTheStreamBack) {
    const Bytes file = ColourFile({.width = 8, .height = 8});
    // Made at its full size at once: GCC 12 at -O2 takes an insert after
    // five bytes for a write past them (-Warray-bounds).
    Bytes prefixed(5 + file.size(), 0x77);
    std::copy(file.begin(), file.end(), prefixed.begin() + 5);
    ref_ptr<KLibJPEGLoader> loader = ref_ptr<KLibJPEGLoader>::New();
    // The stream starts at offset 5, behind the filler, so a call that went back to 0 instead of
    // its starting position would be noticed.
    ref_ptr<KLibMemStream> stream = StreamOf(prefixed, 5);
    EXPECT_EQ(loader->CanLoad(stream.Get()), S_OK);
    EXPECT_EQ(stream->Tell(), 5u);
    BgImageInfo info{};
    EXPECT_EQ(loader->GetInfo(stream.Get(), &info), S_OK);
    EXPECT_EQ(stream->Tell(), 5u);
    EXPECT_EQ(info.width, 8);
    EXPECT_EQ(info.hasAlpha, 0);
    EXPECT_EQ(LoadWith(*loader, stream.Get()).result, S_OK);
    EXPECT_EQ(stream->Tell(), 5u);
    // Offset 2 lies in the filler, so the calls fail there and must still return the stream to 2.
    stream->Seek(2);
    EXPECT_EQ(loader->CanLoad(stream.Get()), E_FAIL);
    EXPECT_EQ(LoadWith(*loader, stream.Get()).result, E_FAIL);
    EXPECT_EQ(stream->Tell(), 2u);
}

}  // namespace jpeg_loader_test

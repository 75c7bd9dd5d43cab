// JGX files: the full picture in APP3 segments of a JPEG whose own image is
// a half-size preview; the stream over those segments; and the codec
// classes as the interface manager makes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/jgx_codec.h"
#include "image/jpeg_stream.h"
#include "image/pgx_codec.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "tests/fixtures/jpeg_files.h"
#include "tests/image/codec_test_support.h"

namespace {

// In small pictures the alpha is x ^ y, so the diagonal is fully transparent but still has colour:
// pixel (1, 1) is 0x00050A0A. A round trip therefore has to keep the colour of invisible pixels
// too. In wide pictures the colour sum carries into the top byte, which does no harm as the tests
// only need varied pixels.
ref_ptr<IKBg> Painted(std::int32_t width, std::int32_t height) {
    ref_ptr<IKBg> picture = NewPicture(width, height, true);
    Paint(*picture, [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>(x * 0x050301 + y * 0x000709) | static_cast<std::uint32_t>(x ^ y) << 24;
    });
    return picture;
}

// Besides the bytes, this checks that the saver leaves the stream positioned at its end. A caller
// that wants to read the file back has to seek first.
Bytes SaveJgx(IKBg& picture, const char* options = nullptr) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    EXPECT_EQ(ref_ptr<KLibJGXSaver>::New()->Save(stream.Get(), &picture, options), kBgSaved);
    EXPECT_EQ(stream->Tell(), stream->GetSize());
    return StreamBytes(stream.Get());
}

// Gives the picture's plain PGX bytes, whose count tells the segment test how much data the JGX
// saver has to cut up.
Bytes SavePgx(IKBg& picture) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    EXPECT_EQ(ref_ptr<KLibPGXSaver>::New()->Save(stream.Get(), &picture, nullptr), kBgSaved);
    return StreamBytes(stream.Get());
}

// Goes through the JPEG loader on purpose, not the JGX one: the tests want to see that an ordinary
// JPEG load finds the embedded full picture by itself.
Loaded LoadJpeg(const Bytes& file, const std::string& options = "") {
    return LoadBytesWith(*ref_ptr<KLibJPEGLoader>::New(), file, options);
}

// Marker 0xE3 is APP3. The lengths are those of the payloads, without the marker and the two
// length bytes, and they keep file order, so the result shows exactly where the PGX was cut.
std::vector<std::size_t> App3Lengths(const Bytes& file) {
    std::vector<std::size_t> lengths;
    for (const jpeg_files::Segment& segment : jpeg_files::SegmentsOf(file))
        if (segment.marker == 0xE3) lengths.push_back(segment.payload.size());
    return lengths;
}

// A JPEG-like marker sequence for the segment stream: start of image, then
// the segments, then a start of scan and what follows it.
Bytes MarkerFile(const std::vector<std::pair<int, std::string>>& segments, const Bytes& afterScan = {}) {
    Bytes file = {0xFF, 0xD8};
    for (const auto& [marker, payload] : segments) {
        const Bytes bytes = jpeg_files::SegmentBytes(marker, Bytes(payload.begin(), payload.end()));
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    // The scan marker is written without a length or header of its own, so the result is no
    // decodable JPEG; it only suits code that walks the markers and stops here.
    file.insert(file.end(), {0xFF, 0xDA});
    file.insert(file.end(), afterScan.begin(), afterScan.end());
    return file;
}

std::string ReadAll(IKStream& stream) {
    // Asks for 8 bytes more than the stream claims to hold, so a stream that delivers past its
    // stated size yields a longer string and fails the comparison.
    std::string text(stream.GetSize() + 8, '\0');
    text.resize(stream.Read(text.data(), static_cast<std::uint32_t>(text.size())));
    return text;
}

// The odd size 101 x 51 shows that the preview's halves round down, to 50 x 25. Pixels, alpha and
// info entry must all come back exactly, which the lossy preview could not provide. GetInfo has to
// report the full size as well, so that it agrees with what a load returns.
TEST(JgxCodecTest, TheJpegLoaderGivesBackTheFullPicture) {
    ref_ptr<IKBg> picture = Painted(101, 51);
    picture->SetInfo("LayerInfo/body/0", BufferHolding("entry").Get());
    const Bytes file = SaveJgx(*picture);

    const jpeg_files::DecodedFacts facts = jpeg_files::FactsOf(file);
    EXPECT_EQ(facts.width, 50u);
    EXPECT_EQ(facts.height, 25u);

    Loaded loaded = LoadJpeg(file);
    ASSERT_EQ(loaded.result, S_OK);
    EXPECT_TRUE(loaded.picture->HasAlpha());
    EXPECT_EQ(FirstDifference(*loaded.picture, PixelsOf(*picture)), "");
    EXPECT_EQ(InfoBytes(*loaded.picture, "LayerInfo/body/0"), "entry");

    BgImageInfo info{};
    ASSERT_EQ(ref_ptr<KLibJPEGLoader>::New()->GetInfo(StreamOf(file).Get(), &info), S_OK);
    EXPECT_EQ(info.width, 101);
    EXPECT_EQ(info.height, 51);
    EXPECT_EQ(info.hasAlpha, 1);

    // This option makes the loader ignore the embedded picture and decode the JPEG's own image,
    // which has half the size and no alpha.
    Loaded preview = LoadJpeg(file, "<jgx force=jpeg>");
    ASSERT_EQ(preview.result, S_OK);
    EXPECT_EQ(preview.picture->GetExtent()->width, 50);
    EXPECT_EQ(preview.picture->GetExtent()->height, 25);
    EXPECT_FALSE(preview.picture->HasAlpha());
}

// A JPEG segment's 16-bit length counts its own two bytes, so a payload can hold at most 65535 - 2
// = 65533 bytes. One total fills a segment exactly and must not produce an empty second one; the
// next spills a single byte into a second segment.
TEST(JgxCodecTest, ThePgxIsCutIntoSegmentsOf65533Bytes) {
    ref_ptr<IKBg> picture = Painted(4, 4);
    const std::size_t base = SavePgx(*picture).size();
    // An info block of one entry named "p" adds 25 bytes besides its data.
    for (const std::size_t total : {std::size_t{65533}, std::size_t{65534}}) {
        ref_ptr<IKBg> padded = Painted(4, 4);
        padded->SetInfo("p", BufferHolding(std::string(total - base - 25, 'z')).Get());
        // Confirms the 25-byte reckoning before anything depends on it. If the info block's layout
        // changed, the test would stop here instead of blaming the segment cut.
        ASSERT_EQ(SavePgx(*padded).size(), total);
        const std::vector<std::size_t> expected =
            total == 65533 ? std::vector<std::size_t>{65533} : std::vector<std::size_t>{65533, 1};
        const Bytes file = SaveJgx(*padded);
        EXPECT_EQ(App3Lengths(file), expected) << total;
        Loaded loaded = LoadJpeg(file);
        ASSERT_EQ(loaded.result, S_OK);
        EXPECT_EQ(InfoBytes(*loaded.picture, "p").size(), total - base - 25);
    }
}

TEST(JgxCodecTest, JpegsWithoutAPgxInTheirApp3SegmentsLoadAsPlainJpegs) {
    const jpeg_files::Spec plain{.width = 10, .height = 6};
    const auto rows = jpeg_files::SampleRows(plain, [](std::uint32_t x, std::uint32_t) { return x * 0x101010u; });
    jpeg_files::Spec foreign = plain;
    // This APP3 payload begins with the letters PGX but holds no loadable picture, so finding the
    // segment or its first letters is not enough; the loader has to fall back to the JPEG's own
    // image.
    foreign.markers = {{0xE3, Bytes{'P', 'G', 'X', 1, 2, 3}}};
    for (const jpeg_files::Spec& spec : {plain, foreign}) {
        Loaded loaded = LoadJpeg(jpeg_files::Encode(spec, rows));
        ASSERT_EQ(loaded.result, S_OK);
        EXPECT_EQ(loaded.picture->GetExtent()->width, 10);
        EXPECT_FALSE(loaded.picture->HasAlpha());
    }
}

TEST(JgxCodecTest, JgxCallsLeaveTheCallersStreamWhereItWas) {
    const Bytes file = SaveJgx(*Painted(9, 7));
    Bytes prefixed(3, 0);
    prefixed.insert(prefixed.end(), file.begin(), file.end());
    // The JGX file starts at offset 3 and the stream is placed there, so each call has to work
    // from the current position, not from 0, and put the position back. From offset 0 the leading
    // zeros are no JPEG, and even the refusal must restore the position.
    ref_ptr<KLibMemStream> stream = StreamOf(prefixed, 3);
    ref_ptr<KLibJGXLoader> jgx = ref_ptr<KLibJGXLoader>::New();
    EXPECT_EQ(jgx->CanLoad(stream.Get()), S_OK);
    EXPECT_EQ(stream->Tell(), 3u);
    BgImageInfo info{};
    EXPECT_EQ(jgx->GetInfo(stream.Get(), &info), S_OK);
    EXPECT_EQ(info.width, 9);
    EXPECT_EQ(stream->Tell(), 3u);
    EXPECT_EQ(LoadWith(*jgx, stream.Get()).result, S_OK);
    EXPECT_EQ(stream->Tell(), 3u);
    stream->Seek(0);
    EXPECT_EQ(jgx->CanLoad(stream.Get()), E_FAIL);
    EXPECT_EQ(stream->Tell(), 0u);
}

TEST(JgxCodecTest, SaveRefusesAnEmptyPreviewAndReadsItsQualityOptions) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    // Half of 1 x 1 rounds down to 0 x 0, which leaves no preview to encode.
    EXPECT_EQ(ref_ptr<KLibJGXSaver>::New()->Save(stream.Get(), Painted(1, 1).Get(), nullptr), E_FAIL);
    EXPECT_EQ(ref_ptr<KLibJGXSaver>::New()->Save(stream.Get(), Painted(8, 8).Get(), ""), E_FAIL);
    // A refused save must not leave a partial file behind, so the stream is still empty after both
    // calls.
    EXPECT_EQ(stream->GetSize(), 0u);

    // Quality 30 by default; "jgx" sets it, a "jpeg" command's own overrides.
    ref_ptr<IKBg> picture = Painted(64, 64);
    // File size stands in for quality. The embedded PGX is the same in all three files, so any
    // difference comes from the preview. The options naming only png have no bearing on it and so
    // show the default.
    const std::size_t low = SaveJgx(*picture, "<jgx quality=5>").size();
    const std::size_t byDefault = SaveJgx(*picture, "<png>").size();
    const std::size_t high = SaveJgx(*picture, "<jgx quality=5><jpeg quality=100>").size();
    EXPECT_LT(low, byDefault);
    EXPECT_LT(byDefault, high);
}

TEST(JpegStreamTest, JoinsTheWantedSegmentsBeforeTheScan) {
    // The bytes after the scan marker form a complete APP3 segment on their own, yet they must be
    // left out, since compressed data may happen to look like a marker. The empty APP3 segment in
    // the middle must not end the joining early.
    const Bytes file = MarkerFile({{0xE3, "abc"}, {0xDB, "table"}, {0xE2, "other"}, {0xE3, ""}, {0xE3, "de"}},
                                  {0xFF, 0xE3, 0x00, 0x04, 'z', 'z'});
    ref_ptr<KLibMemStream> underlying = StreamOf(file, 0);
    ref_ptr<JPEGStream> stream = ref_ptr<JPEGStream>::New(underlying.Get(), 0xE3);
    EXPECT_EQ(underlying->Tell(), 0u);
    EXPECT_EQ(stream->GetSize(), 5u);
    EXPECT_EQ(ReadAll(*stream), "abcde");
    EXPECT_EQ(stream->Tell(), 5u);
    // Reading two bytes from position 2 crosses a join: c ends the first segment and d begins the
    // last, with the empty one between them.
    EXPECT_EQ(stream->Seek(2), 2u);
    char two[3] = {};
    EXPECT_EQ(stream->Read(two, 2), 2u);
    EXPECT_EQ(std::string(two), "cd");
    // A seek past the end stops at the size, 5, where reads return 0 bytes. Writes are refused by
    // returning 0, and none of these calls moves the underlying stream.
    EXPECT_EQ(stream->Seek(100), 5u);
    EXPECT_EQ(stream->Read(two, 2), 0u);
    EXPECT_EQ(stream->Write("x", 1), 0u);
    EXPECT_EQ(underlying->Tell(), 0u);

    ref_ptr<JPEGStream> empty = ref_ptr<JPEGStream>::New();
    EXPECT_EQ(empty->GetSize(), 0u);
    EXPECT_EQ(empty->Read(two, 2), 0u);
}

TEST(JpegStreamTest, SegmentsReachingPastTheEndAreIgnored) {
    // No scan; the second segment claims 65520 bytes.
    const Bytes file = {0xFF, 0xD8, 0xFF, 0xE3, 0x00, 0x05, 'a', 'b', 'c', 0xFF, 0xE3, 0xFF, 0xF0, 'x', 'y'};
    ref_ptr<KLibMemStream> underlying = StreamOf(file, 0);
    ref_ptr<JPEGStream> stream = ref_ptr<JPEGStream>::New(underlying.Get(), 0xE3);
    EXPECT_EQ(ReadAll(*stream), "abc");

    // A bare start marker, half a marker, a file that is no JPEG and no bytes at all each have to
    // give an empty stream, without reading past the end of the data.
    for (const Bytes& other : {Bytes{0xFF, 0xD8}, Bytes{0xFF}, Bytes{'P', 'G'}, Bytes{}}) {
        ref_ptr<JPEGStream> none = ref_ptr<JPEGStream>::New(StreamOf(other).Get(), 0xE3);
        EXPECT_EQ(none->GetSize(), 0u);
    }
}

TEST(CodecClassesTest, TheInterfaceManagerMakesEveryCodecByItsIdentifier) {
    for (const CLSID* clsid : {&CLSID_KLibBMPLoader, &CLSID_KLibJPEGLoader, &CLSID_KLibPNGLoader}) {
        ref_ptr<IKBgLoader> loader;
        ASSERT_EQ(GetInterfaceMng()->CreateInstance(*clsid, loader.GetOutAddress()), S_OK);
        EXPECT_TRUE(loader.IsValid());
    }
    for (const CLSID* clsid : {&CLSID_KLibJPEGSaver, &CLSID_KLibPNGSaver, &CLSID_KLibJGXSaver}) {
        ref_ptr<IKBgSaver> saver;
        ASSERT_EQ(GetInterfaceMng()->CreateInstance(*clsid, saver.GetOutAddress()), S_OK);
        EXPECT_TRUE(saver.IsValid());
    }
    // The JGX saver's file loads in full through the JPEG loader's identifier.
    ref_ptr<IKBgSaver> jgx;
    GetInterfaceMng()->CreateInstance(CLSID_KLibJGXSaver, jgx.GetOutAddress());
    ref_ptr<IKBg> picture = Painted(6, 4);
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    ASSERT_EQ(jgx->Save(stream.Get(), picture.Get(), nullptr), kBgSaved);
    // The saver leaves the stream at its end and the loader reads from the current position, so
    // without this seek there would be nothing to load.
    stream->Seek(0);
    ref_ptr<IKBgLoader> jpeg;
    GetInterfaceMng()->CreateInstance(CLSID_KLibJPEGLoader, jpeg.GetOutAddress());
    Loaded loaded = LoadWith(*jpeg, stream.Get());
    ASSERT_EQ(loaded.result, S_OK);
    EXPECT_EQ(FirstDifference(*loaded.picture, PixelsOf(*picture)), "");
}

}  // namespace

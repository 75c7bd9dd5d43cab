// The JPEG saver: its options against libjpeg's own output for the same
// settings (compared within this run only: the floating-point DCT differs
// between the library's code paths), the Exif block byte by byte, and its
// failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "image/jpeg_codec.h"
#include "tests/fixtures/jpeg_files.h"
#include "tests/fixtures/short_write_stream.h"
#include "tests/image/codec_test_support.h"

namespace {

using jpeg_files::Spec;

// 37 and 21 are not multiples of 8, so the right and bottom edges need partly filled JPEG blocks.
ref_ptr<IKBg> Sample(bool hasAlpha = false, std::uint32_t alpha = 0) {
    ref_ptr<IKBg> picture = NewPicture(37, 21, hasAlpha);
    Paint(*picture, [alpha](std::int32_t x, std::int32_t y) {
        // Red and green stay below 256 (36 * 6 = 216, 20 * 11 = 220); x * y reaches 720 and is
        // masked so that it cannot run into green.
        return alpha << 24 | static_cast<std::uint32_t>((x * 6) << 16 | (y * 11) << 8 | ((x * y) & 255));
    });
    return picture;
}

// The bytes are kept for failed saves too, so a test can check what reached the stream before the
// failure.
struct Saved {
    HRESULT result;
    Bytes bytes;
};

// Starts from a new stream, so the bytes returned come from this one call. The options pointer
// goes through unchanged, null included.
Saved Save(IKBgSaver& saver, IKBg& picture, const char* options) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    const HRESULT result = saver.Save(stream.Get(), &picture, options);
    return {result, StreamBytes(stream.Get())};
}

Saved Save(IKBg& picture, const char* options) { return Save(*ref_ptr<KLibJPEGSaver>::New(), picture, options); }

// libjpeg's own file of the picture's colours with these settings.
Bytes Reference(IKBg& picture, Spec spec) {
    // The spec is taken by value; setting the size changes this copy and the callers' tables need
    // no sizes of their own.
    spec.width = static_cast<std::uint32_t>(picture.GetExtent()->width);
    spec.height = static_cast<std::uint32_t>(picture.GetExtent()->height);
    std::vector<Bytes> rows;
    for (std::uint32_t y = 0; y < spec.height; ++y) {
        Bytes row;
        for (std::uint32_t x = 0; x < spec.width; ++x) {
            const std::uint32_t p = PixelAt(picture, int(x), int(y));
            // Three bytes in the order red, green, blue. The top byte is dropped here, so alpha
            // cannot influence the reference.
            row.insert(row.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                   static_cast<std::uint8_t>(p)});
        }
        rows.push_back(row);
    }
    return jpeg_files::Encode(spec, rows);
}

std::uint32_t Little32(const Bytes& bytes, std::size_t at) {
    // Each byte is widened to 32 bits unsigned before it is shifted; as an int, a byte of 0x80 or
    // more shifted by 24 would land in the sign bit. The bytes 48 00 00 00 (hex) give 72.
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// Returns 32 bits so that the result compares directly with the unsigned fields of Entry.
std::uint32_t Little16(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8;
}

// One directory entry of an Exif payload, offsets counted from the TIFF header.
struct Entry {
    // The value is either the number itself, as for tag 0x0128 below, or the offset where the data
    // lies, as for the texts.
    std::uint32_t tag, type, count, value;
};

Entry EntryAt(const Bytes& payload, std::uint32_t directory, std::uint32_t index) {
    // Skips the 6-byte Exif identifier, the directory's offset, its 2-byte entry count and 12
    // bytes for each earlier entry. Entry 8 of the directory at 8 starts at 6 + 8 + 2 + 96 = 112.
    const std::size_t at = 6 + directory + 2 + 12 * index;
    return {Little16(payload, at), Little16(payload, at + 2), Little32(payload, at + 4), Little32(payload, at + 8)};
}

// The directory's first entries are the expected ones, field by field.
void ExpectEntries(const Bytes& payload, std::uint32_t directory, const std::vector<Entry>& expected) {
    // Looks no further than the expected list; a caller that cares about extra entries compares
    // the directory's count field itself.
    for (std::uint32_t i = 0; i < expected.size(); ++i) {
        const Entry entry = EntryAt(payload, directory, i);
        EXPECT_EQ(entry.tag, expected[i].tag) << i;
        EXPECT_EQ(entry.type, expected[i].type) << i;
        EXPECT_EQ(entry.count, expected[i].count) << i;
        EXPECT_EQ(entry.value, expected[i].value) << i;
    }
}

std::string TextAt(const Bytes& payload, std::uint32_t offset, std::uint32_t count) {
    // The count includes the terminating zero, so expected strings are built with an explicit
    // length that covers it.
    return std::string(payload.begin() + 6 + offset, payload.begin() + 6 + offset + count);
}

// The tests run in UTC and give the process its own zone back.
class JpegSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The text is copied, because the pointer from getenv may no longer be valid once setenv
        // changes the variable.
        if (const char* zone = std::getenv("TZ")) m_zone = zone;
        setenv("TZ", "UTC", 1);
        // The C library takes over a changed TZ when tzset runs; without it the time texts could
        // still use the old zone.
        tzset();
    }
    void TearDown() override {
        // An empty optional means the variable was not set at all, so it is removed again and not
        // set to an empty text.
        if (m_zone)
            setenv("TZ", m_zone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_zone;
};

TEST_F(JpegSaverTest, OptionsGiveTheLibrarysSettings) {
    ref_ptr<IKBg> picture = Sample();
    struct Case {
        const char* options;
        Spec spec;
    };
    // Null options give quality 90 and the slow integer DCT, while a command string starts from
    // quality 100 and the floating-point DCT, even when it has no jpeg command. An unknown method
    // also means floating point. Of two jpeg commands the last counts alone: quality=9 in the
    // first is forgotten. Quality 20 makes baseline=no visible: the standard luminance table's 121
    // scales to 303, which baseline tables cap at 255.
    const std::vector<Case> cases = {
        {nullptr, {.quality = 90, .method = JDCT_ISLOW}},
        {"<jpeg quality=75 method=fast>", {.quality = 75, .method = JDCT_IFAST}},
        {"<jpeg quality=75 method=other>", {.quality = 75, .method = JDCT_FLOAT}},
        {"<jpeg quality=20 baseline=no method=slow>", {.quality = 20, .baseline = false, .method = JDCT_ISLOW}},
        {"<jpeg sample=422 method=slow>", {.quality = 100, .lumaHorizontal = 2, .lumaVertical = 1}},
        {"<jpeg sample=444 method=slow>", {.quality = 100, .lumaHorizontal = 1, .lumaVertical = 1}},
        {"<jpeg sample=420 method=slow>", {.quality = 100, .lumaHorizontal = 2, .lumaVertical = 2}},
        {"<jpeg quality=9><jpeg method=slow>", {.quality = 100, .method = JDCT_ISLOW}},
        {"<png depth=8>", {.quality = 100, .method = JDCT_FLOAT}},
    };
    for (const Case& c : cases) {
        const Saved saved = Save(*picture, c.options);
        ASSERT_EQ(saved.result, kBgSaved) << (c.options ? c.options : "null");
        EXPECT_EQ(saved.bytes, Reference(*picture, c.spec)) << (c.options ? c.options : "null");
        // Reads the sampling back from the saved file, so a mismatch shows up as a plain number
        // and not just as differing bytes.
        const jpeg_files::DecodedFacts facts = jpeg_files::FactsOf(saved.bytes);
        EXPECT_EQ(facts.lumaHorizontal, c.spec.lumaHorizontal);
        EXPECT_EQ(facts.lumaVertical, c.spec.lumaVertical);
    }
}

TEST_F(JpegSaverTest, SaveToBufferHoldsExactlyTheFileSaveWrites) {
    ref_ptr<IKBg> picture = NewPicture(700, 500, false);  // noise at quality 100 grows the buffer
    Paint(*picture, [](std::int32_t x, std::int32_t y) {
        // The int sum stays under 58 million, so it cannot overflow; the unsigned product then
        // wraps and scatters neighbouring pixels.
        return static_cast<std::uint32_t>((x * 7919 + y * 104729) * 2654435761u);
    });
    // The cast gives both list elements the type const char*, which the range-for needs to deduce
    // its list.
    for (const char* options : {static_cast<const char*>(nullptr), "<jpeg quality=100 method=float>"}) {
        ref_ptr<IKBuffer> buffer = CreateBuffer();
        ASSERT_EQ(ref_ptr<KLibJPEGSaver>::New()->SaveToBuffer(buffer.Get(), picture.Get(), options), kBgSaved);
        const Saved saved = Save(*picture, options);
        if (options) {
            // Makes sure the quality 100 file really is a large one, past 512,000 bytes, so that
            // the growing buffer is exercised.
            ASSERT_GT(saved.bytes.size(), 512000u);
        }
        // The size has to be the file's length and not whatever was reserved while writing. It is
        // asserted first because the comparison below reads that many bytes.
        ASSERT_EQ(buffer->GetSize(), saved.bytes.size());
        const auto* bytes = static_cast<const std::uint8_t*>(buffer->GetPointer());
        EXPECT_EQ(Bytes(bytes, bytes + buffer->GetSize()), saved.bytes);
    }
}

TEST_F(JpegSaverTest, AlphaNeverReachesTheFile) {
    ref_ptr<IKBg> withAlpha = Sample(true, 0x80);
    ref_ptr<IKBg> without = Sample(false, 0);
    // Both pictures have the same colours and differ in the flag and the top byte, so equal files
    // show that neither is used.
    EXPECT_EQ(Save(*withAlpha, nullptr).bytes, Save(*without, nullptr).bytes);
}

TEST_F(JpegSaverTest, OneExifCommandAddsACommentAndAnExifBlock) {
    ref_ptr<IKBg> picture = Sample();
    const char* options = "<exif time=0>";
    const Saved saved = Save(*picture, options);
    ASSERT_EQ(saved.result, kBgSaved);
    const Bytes payload = KLibJPEGSaver::ExifPayload(ParseTagCommands(options)[0]);
    // The comment is the user comment and the artist, each followed by a newline; with both
    // missing, two newlines remain. No jpeg command is given, hence quality 100 and the
    // floating-point DCT.
    EXPECT_EQ(saved.bytes, Reference(*picture, {.quality = 100,
                                                .method = JDCT_FLOAT,
                                                .markers = {{0xFE, Bytes{'\n', '\n'}}, {0xE1, payload}}}));
    // The three time texts.
    const std::uint32_t exifDirectory = EntryAt(payload, 8, 8).value;
    for (const Entry& entry :
         {EntryAt(payload, 8, 3), EntryAt(payload, exifDirectory, 0), EntryAt(payload, exifDirectory, 1)}) {
        // 19 characters and the terminating zero.
        EXPECT_EQ(entry.count, 20u);
        EXPECT_EQ(TextAt(payload, entry.value, 20), std::string("1970:01:01 00:00:00", 20));
    }
}

TEST_F(JpegSaverTest, ExifBlockLayout) {
    const Bytes payload = KLibJPEGSaver::ExifPayload(
        ParseTagCommands("<exif description=abc maker=m software=s copyright=c artist=a usercomment=u time=86400>")[0]);
    // Six bytes of identifier, then the TIFF header: II for little-endian, the number 42, and 8 as
    // the offset of the first directory.
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 14),
              (Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0}));
    EXPECT_EQ(Little16(payload, 6 + 8), 9u);
    // Data follows the directory without gaps. It starts at 8 + 2 + 9 * 12 + 4 = 122; the texts
    // take 4, 2, 2, 20 and 2 bytes up to 152, two 8-byte rationals reach 168, and there the second
    // directory begins. A longer text moves the offsets behind it.
    const std::vector<Entry> first = {
        {0x010E, 2, 4, 122}, {0x010F, 2, 2, 126}, {0x0131, 2, 2, 128}, {0x0132, 2, 20, 130}, {0x8298, 2, 2, 150},
        {0x011A, 5, 1, 152}, {0x011B, 5, 1, 160}, {0x0128, 3, 1, 2},   {0x8769, 4, 1, 168},
    };
    ExpectEntries(payload, 8, first);
    EXPECT_EQ(Little32(payload, 6 + 8 + 2 + 9 * 12), 0u);  // no next directory
    EXPECT_EQ(TextAt(payload, 122, 4), std::string("abc", 4));
    EXPECT_EQ(TextAt(payload, 130, 20), std::string("1970:01:02 00:00:00", 20));
    // A rational is a numerator and a denominator of 4 bytes each: 72 / 1.
    EXPECT_EQ(Little32(payload, 6 + 152), 72u);
    EXPECT_EQ(Little32(payload, 6 + 156), 1u);

    EXPECT_EQ(Little16(payload, 6 + 168), 4u);
    // The same arithmetic from 168: 168 + 2 + 4 * 12 + 4 = 222, then two times of 20 bytes, the
    // 2-byte artist at 262 and the comment at 264.
    const std::vector<Entry> exif = {
        {0x9003, 2, 20, 222}, {0x9004, 2, 20, 242}, {0x013B, 2, 2, 262}, {0x9286, 7, 10, 264}};
    ExpectEntries(payload, 168, exif);
    EXPECT_EQ(Little32(payload, 6 + 168 + 2 + 4 * 12), 0u);
    // An 8-byte character code, then the text as little-endian UTF-16 without a terminator: 8 + 2
    // = 10 bytes.
    EXPECT_EQ(TextAt(payload, 264, 10), std::string("UNICODE\0u\0", 10));
    // The comment ends at 264 + 10 = 274 and nothing follows it.
    EXPECT_EQ(payload.size(), 6u + 274u);
}

TEST_F(JpegSaverTest, EmptyExifParametersAndJapaneseUserComments) {
    const Bytes empty = KLibJPEGSaver::ExifPayload(ParseTagCommands("<exif>")[0]);
    // A missing text is still written, as its terminating zero alone. Entry 3 is left out because
    // it holds the time.
    for (const std::uint32_t i : {0u, 1u, 2u, 4u}) EXPECT_EQ(EntryAt(empty, 8, i).count, 1u) << i;
    const std::uint32_t directory = EntryAt(empty, 8, 8).value;
    EXPECT_EQ(EntryAt(empty, directory, 2).count, 1u);
    const Entry comment = EntryAt(empty, directory, 3);
    // With no text the character code remains by itself; unlike the other texts, the comment gets
    // no terminating zero.
    EXPECT_EQ(comment.count, 8u);
    EXPECT_EQ(TextAt(empty, comment.value, 8), std::string("UNICODE\0", 8));

    const Bytes japanese = KLibJPEGSaver::ExifPayload(ParseTagCommands("<exif usercomment=あ>")[0]);
    const Entry unicode = EntryAt(japanese, EntryAt(japanese, 8, 8).value, 3);
    EXPECT_EQ(unicode.count, 10u);
    // The character is U+3042, stored low byte first as 42 30.
    EXPECT_EQ(TextAt(japanese, unicode.value, 10), std::string("UNICODE\0\x42\x30", 10));
}

TEST_F(JpegSaverTest, EveryExifCommandWritesItsSegmentsInOrder) {
    ref_ptr<IKBg> picture = Sample();
    const Saved saved = Save(*picture, "<exif artist=one><jpeg quality=50><exif artist=two usercomment=x>");
    ASSERT_EQ(saved.result, kBgSaved);
    std::vector<std::pair<int, std::string>> segments;
    // Exif payloads are recorded as empty texts, since the order of the segments is the point here
    // and the block's content is compared elsewhere.
    for (const jpeg_files::Segment& s : jpeg_files::SegmentsOf(saved.bytes))
        if (s.marker == 0xFE || s.marker == 0xE1)
            segments.push_back({s.marker, s.marker == 0xFE ? std::string(s.payload.begin(), s.payload.end()) : ""});
    // Each command yields its comment and then its Exif block, in the order given, and the jpeg
    // command between them does not disturb the pairs.
    const std::vector<std::pair<int, std::string>> expected = {
        {0xFE, "\none\n"}, {0xE1, ""}, {0xFE, "x\ntwo\n"}, {0xE1, ""}};
    EXPECT_EQ(segments, expected);
    // The JFIF segment the library writes by default comes first.
    EXPECT_EQ(jpeg_files::SegmentsOf(saved.bytes)[0].marker, 0xE0);
    // No "exif" command: neither segment.
    for (const jpeg_files::Segment& s : jpeg_files::SegmentsOf(Save(*picture, nullptr).bytes)) {
        EXPECT_NE(s.marker, 0xFE);
        EXPECT_NE(s.marker, 0xE1);
    }
}

TEST_F(JpegSaverTest, FailuresWriteNothingOrReportTheShortStream) {
    ref_ptr<IKBg> picture = Sample();
    const Saved empty = Save(*picture, "");
    EXPECT_EQ(empty.result, E_FAIL);
    EXPECT_TRUE(empty.bytes.empty());
    EXPECT_EQ(Save(*NewPicture(), nullptr).result, E_FAIL);
    ref_ptr<IKBuffer> buffer = CreateBuffer();
    EXPECT_EQ(ref_ptr<KLibJPEGSaver>::New()->SaveToBuffer(buffer.Get(), picture.Get(), ""), E_FAIL);

    ::testing::internal::CaptureStderr();
    // The comment segment, 40,002 bytes, would fit. The Exif block would not: as UTF-16 the text
    // takes 80,000 bytes, and a segment's 16-bit length leaves room for 65,533.
    const std::string longComment = "<exif usercomment=" + std::string(40000, 'x') + ">";
    EXPECT_EQ(Save(*picture, longComment.c_str()).result, E_FAIL);
    ref_ptr<IKBg> large = NewPicture(200, 200, false);
    // Uneven colours compress badly, so the file is much longer than the 1000 given to the stream
    // below.
    Paint(*large, [](std::int32_t x, std::int32_t y) { return static_cast<std::uint32_t>(x * 7919 ^ y * 31337); });
    ref_ptr<ShortWriteStream> shortStream = ref_ptr<ShortWriteStream>::New(1000);
    EXPECT_EQ(ref_ptr<KLibJPEGSaver>::New()->Save(shortStream.Get(), large.Get(), nullptr), E_FAIL);
    // Covers both failures above, the oversized segment and the short stream.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(JpegSaverTest, SavedFilesLoadBackWithinTheCodecsTolerance) {
    ref_ptr<IKBg> picture = NewPicture(48, 32, false);
    Paint(*picture, [](std::int32_t x, std::int32_t y) {
        // No channel wraps at 48 x 32: the largest values are 235, 217 and 156. A wrap would make
        // edges that JPEG keeps less closely.
        return static_cast<std::uint32_t>((x * 5) << 16 | (y * 7) << 8 | (x + y) * 2);
    });
    ref_ptr<KLibJPEGLoader> loader = ref_ptr<KLibJPEGLoader>::New();
    // sample=444 keeps colour at full resolution, which leaves rounding and quantisation as the
    // sources of difference. The temporary stream lives until the end of this statement.
    Loaded loaded = LoadWith(*loader, StreamOf(Save(*picture, "<jpeg quality=95 sample=444>").bytes).Get());
    ASSERT_EQ(loaded.result, S_OK);
    int largest = 0;
    const std::vector<std::uint32_t> original = PixelsOf(*picture);
    const std::vector<std::uint32_t> decoded = PixelsOf(*loaded.picture);
    for (std::size_t i = 0; i < original.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            largest = std::max(largest, std::abs(int(original[i] >> shift & 255) - int(decoded[i] >> shift & 255)));
    EXPECT_LE(largest, 6);
}

}  // namespace

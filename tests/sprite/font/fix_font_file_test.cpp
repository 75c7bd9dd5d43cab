// Fixed-font files: written by a font and loaded back, and read from
// handmade bytes that break every rule the reader checks.
#include "sprite/font/fix_font_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
#include "data/file_stream.h"
#include "data/mem_stream.h"
#include "data/copy_stream.h"
#include "sprite/font/klib_font.h"
#include "tests/fixtures/short_write_stream.h"
#include "tests/fixtures/temp_home.h"
#include "tests/sprite/font/font_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// These sixteen bytes follow the four magic letters in the header. The reader compares them, and a
// single changed bit makes it refuse the file.
const Bytes kClassId = {0x50, 0x31, 0x54, 0x07, 0xE5, 0x28, 0xB1, 0x42,
                        0xAD, 0x29, 0x6E, 0x73, 0xE4, 0x34, 0x49, 0xC5};

// The low byte goes first, so 0x8340 is written as 0x40, 0x83. Put32 builds on this and writes the
// low half first, which makes 0x0AAAAAAB come out as AB AA AA 0A.
void Put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void Put32(Bytes& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// On disk a record takes 24 bytes: the code, seven 16-bit metrics, a 32-bit offset, the stored
// size and the flags. The offset counts from the start of the data that follows the last record.
// Flags 0 means raw coverage bytes and 1 means packed ones.
struct Record {
    std::uint16_t code;
    std::int16_t advance;
    std::int16_t cellHeight;
    std::uint32_t offset;
    std::uint16_t storedSize;
    std::uint16_t flags;
};

// The header is 4 + 16 + 4 + 4 = 28 bytes, with the record count at byte 20 and the data size at
// byte 24. Both are written as given, so a test can state numbers that the rest of the file does
// not support.
Bytes Header(std::uint32_t count, std::uint32_t dataSize) {
    Bytes out = {'G', 'F', 'N', 'T'};
    out.insert(out.end(), kClassId.begin(), kClassId.end());
    Put32(out, count);
    Put32(out, dataSize);
    return out;
}

// A file of the records (other metrics: size 9, ascent 8, bearing 1, black
// box 2, leading 3) and the data.
Bytes FontFile(const std::vector<Record>& records, const Bytes& data) {
    // The counts are taken from the arguments, so the file is consistent in itself. Tests that
    // need a broken one change its bytes afterwards.
    Bytes out = Header(static_cast<std::uint32_t>(records.size()), static_cast<std::uint32_t>(data.size()));
    for (const Record& r : records) {
        Put16(out, r.code);
        // The order of this list is the order on disk and must match the order the reader uses.
        // The five fixed metrics come back in the glyph info as 9, 8, 1, 2 and 3.
        for (std::int16_t field : {r.advance, r.cellHeight, std::int16_t{9}, std::int16_t{8}, std::int16_t{1},
                                   std::int16_t{2}, std::int16_t{3}})
            Put16(out, static_cast<std::uint16_t>(field));
        Put32(out, r.offset);
        Put16(out, r.storedSize);
        Put16(out, r.flags);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes Packed(const Bytes& raw) {
    // The packed bytes belong to the buffer, which is released at the end of the function, so they
    // are copied into a vector of their own.
    const ref_ptr<IKBuffer> packed = PackToBuffer(raw.data(), static_cast<std::uint32_t>(raw.size()));
    const auto* bytes = static_cast<const std::uint8_t*>(packed->GetPointer());
    return Bytes(bytes, bytes + packed->GetSize());
}

// The bytes are taken by value and are gone once the call returns. Glyphs asked for later must
// therefore not depend on this memory.
HRESULT LoadBytes(IKFont* font, Bytes bytes) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return font->LoadStream(stream.Get());
}

Bytes ReadFile(const std::string& path) {
    // A file that cannot be opened reads as empty, so a comparison with expected contents fails
    // instead of stopping the test.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Files are written below the temporary home, so each test works on paths of its own.
class FixFontFile : public SyntheticFontTest {
protected:
    TempHome m_home;
    std::string Path(const char* name) const { return m_home.Root() + "/" + name; }
};

TEST_F(FixFontFile, AWrittenFileLoadsBackEveryGlyph) {
    ref_ptr<IKFont> source = MakeFont(10);
    const std::string path = Path("font.fnt");
    // Success is reported as 1 here and not as S_OK, so the result must be compared with 1.
    ASSERT_EQ(source->SaveFixFontFile(path.c_str(), 0), 1);

    ref_ptr<IKFont> loaded = NewFont();
    ref_ptr<KLibFileStream> file = ref_ptr<KLibFileStream>::New(path.c_str(), "rb");
    ASSERT_EQ(loaded->LoadStream(file.Get()), S_OK);
    // After loading, the glyphs come from the file alone: the font has no outline to draw from,
    // even for codes whose glyphs the file holds.
    EXPECT_FALSE(loaded->IsGdiFont());
    EXPECT_FALSE(loaded->CanRasterize(0x41));
    EXPECT_FALSE(loaded->CanRasterize(0x82A0));

    int glyphs = 0;
    // The loop goes over the same selection the writer used. A code without a glyph must give
    // empty coverage on both sides, and its metrics are not compared.
    for (std::uint16_t code : FixFontSelection(0)) {
        KLibGlyphInfo expectedInfo;
        KLibGlyphInfo info;
        const Bytes expected = GlyphCoverage(source.Get(), code, &expectedInfo);
        const Bytes got = GlyphCoverage(loaded.Get(), code, &info);
        ASSERT_EQ(got, expected) << std::hex << code;
        if (expected.empty()) continue;
        ++glyphs;
        ASSERT_EQ(info, expectedInfo) << std::hex << code;
    }
    // Without this lower bound the loop would also pass if both fonts returned nothing for every
    // code.
    EXPECT_GT(glyphs, 7000);
    // A picture from the file is white with the coverage in alpha.
    ref_ptr<IKBg> picture = GlyphPicture(loaded.Get(), 0x23);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetLines()[0][0], 0xFFFFFFFFu);
    EXPECT_EQ(AlphaOf(picture.Get()), GlyphCoverage(source.Get(), 0x23));
    // 0x9880 is part of the selection, yet being selected does not promise a glyph, and asking for
    // this one fails.
    EXPECT_EQ(loaded->GetChar(0x9880, nullptr, nullptr), E_FAIL);
}

TEST_F(FixFontFile, ASelectionOtherThanZeroWritesNothing) {
    ref_ptr<IKFont> font = MakeFont(10);
    const std::string path = Path("none.fnt");
    EXPECT_EQ(font->SaveFixFontFile(path.c_str(), 1), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The selection is valid this time, but a font made with size 0 has nothing to write. It must
    // fail before a file appears, just as the unknown selection does.
    ref_ptr<IKFont> faceless = MakeFont(0);
    EXPECT_EQ(faceless->SaveFixFontFile(path.c_str(), 0), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The file is written beside the target and renamed over it only when whole.
TEST_F(FixFontFile, AFailedWriteLeavesTheOldFileAsItWas) {
    ref_ptr<IKFont> font = MakeFont(5);
    const std::string path = Path("kept.fnt");
    { std::ofstream(path) << "old contents"; }
    // The switch is static and stays on until it is turned off, so it has to be reset right after
    // the one call it is meant for, or later writes would fail too.
    KLibAtomicFileStream::SetOpenFaultForTesting(true);  // the temporary cannot be opened
    EXPECT_EQ(font->SaveFixFontFile(path.c_str(), 0), E_FAIL);
    KLibAtomicFileStream::SetOpenFaultForTesting(false);
    EXPECT_EQ(ReadFile(path), (Bytes{'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));
    EXPECT_EQ(font->SaveFixFontFile(Path("no/such/folder.fnt").c_str(), 0), E_FAIL);

    FixFontWriter writer;
    const Bytes glyph(100, 0x40);
    ASSERT_TRUE(writer.Add(0x41, KLibGlyphInfo{10, 10, 10, 8, 0, 10, 0}, glyph.data(), 100));
    // The header and one record already need 28 + 24 = 52 bytes, so a limit of 40 is reached
    // inside the record, before the glyph data. WriteTo must report that as a failure.
    ref_ptr<ShortWriteStream> full = ref_ptr<ShortWriteStream>::New(40);
    EXPECT_FALSE(writer.WriteTo(full.Get()));
}

TEST_F(FixFontFile, TheSelectionIsThePrintableBytesAndEveryLeadAndTrailPair) {
    const std::vector<std::uint16_t> codes = FixFontSelection(0);
    // 95 codes are 0x20 to 0x7E and 128 are 0x80 to 0xFF. The lead bytes are 0x81 to 0x9F and 0xE0
    // to 0xFC, 31 + 29 = 60, and the trail bytes 0x40 to 0x7E and 0x80 to 0xFC, 63 + 125 = 188.
    // Together that makes 11503.
    EXPECT_EQ(codes.size(), 95u + 128u + 60u * 188u);
    EXPECT_EQ(codes.front(), 0x20);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    // These lie just outside the ranges: below the first trail byte, in the gap at 0x7F, past the
    // last trail byte, between the two lead ranges and after the last lead.
    for (std::uint16_t absent : {0x1F, 0x7F, 0x8100, 0x813F, 0x817F, 0x81FD, 0xA040, 0xFD40})
        EXPECT_EQ(std::count(codes.begin(), codes.end(), absent), 0) << std::hex << absent;
    for (std::uint16_t present : {0x7E, 0x80, 0xA1, 0xFF, 0x8140, 0x815C, 0x9FFC, 0xE040, 0xFCFC})
        EXPECT_EQ(std::count(codes.begin(), codes.end(), present), 1) << std::hex << present;
    EXPECT_TRUE(FixFontSelection(1).empty());
}

// A glyph is stored packed only when that saves more than a fifth.
TEST_F(FixFontFile, StoresAGlyphPackedOnlyWhenThatSavesMoreThanAFifth) {
    // Literals, then a run of the zeros the window starts with: one flag
    // byte, the literals and one two-byte reference.
    const Bytes eightPacked = {1, 2, 3, 4, 5, 0, 0, 0, 0, 0};
    // The first glyph packs to 1 + 5 + 2 = 8 bytes and saves exactly a fifth of its 10, which is
    // not enough, so it stays raw. The second packs to 1 + 4 + 2 = 7, saves three tenths and is
    // stored packed.
    const Bytes sevenPacked = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0};
    // The packed sizes are checked first, because the rest of the test relies on the two glyphs
    // lying on either side of the limit.
    ASSERT_EQ(Packed(eightPacked).size(), 8u);
    ASSERT_EQ(Packed(sevenPacked).size(), 7u);

    FixFontWriter writer;
    const KLibGlyphInfo info{5, 2, 10, 8, 0, 5, 0};
    ASSERT_TRUE(writer.Add(0x41, info, eightPacked.data(), 10));
    ASSERT_TRUE(writer.Add(0x42, info, sevenPacked.data(), 10));
    ref_ptr<KLibMemStream> out = ref_ptr<KLibMemStream>::New();
    ASSERT_TRUE(writer.WriteTo(out.Get()));
    Bytes file(out->GetSize());
    // Writing leaves the stream at its end, so it must go back to the start before the file is
    // read out.
    out->Seek(0);
    out->Read(file.data(), static_cast<std::uint32_t>(file.size()));
    ASSERT_EQ(file.size(), 28u + 2 * 24 + 10 + 7);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'G', 'F', 'N', 'T'}));
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 20), kClassId);
    // Record 1: raw, 10 bytes at 0; record 2: packed, 7 bytes at 10.
    const std::uint8_t* first = file.data() + 28;
    const std::uint8_t* second = first + 24;
    // The code and seven metrics fill the first 16 bytes of a record. The next eight are offset,
    // stored size and flags, low byte first. The second offset is 10 because the first glyph takes
    // up its full 10 raw bytes.
    EXPECT_EQ(Bytes(first + 16, first + 24), (Bytes{0, 0, 0, 0, 10, 0, 0, 0}));
    EXPECT_EQ(Bytes(second + 16, second + 24), (Bytes{10, 0, 0, 0, 7, 0, 1, 0}));

    ref_ptr<IKFont> font = NewFont();
    // Loading the same bytes back shows that the reader turns both forms into the original
    // coverage.
    ASSERT_EQ(LoadBytes(font.Get(), file), S_OK);
    EXPECT_EQ(GlyphCoverage(font.Get(), 0x41), eightPacked);
    EXPECT_EQ(GlyphCoverage(font.Get(), 0x42), sevenPacked);
}

TEST_F(FixFontFile, AGlyphNoSixteenBitSizeDescribesIsLeftOut) {
    // A glyph of 300 x 300 has 90000 coverage bytes, more than the 65535 a 16-bit stored size can
    // hold. It can only be written if packing brings it below that.
    FixFontWriter writer;
    const KLibGlyphInfo info{300, 300, 300, 250, 0, 300, 0};
    Bytes noise(300 * 300);
    std::uint32_t state = 1;
    // The byte is taken from bit 16 upward, since the low bits of such a generator repeat after a
    // short cycle and would give the packer patterns to use.
    for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
    EXPECT_FALSE(writer.Add(0x41, info, noise.data(), static_cast<std::uint32_t>(noise.size())));
    const Bytes blank(300 * 300, 0);
    EXPECT_TRUE(writer.Add(0x42, info, blank.data(), static_cast<std::uint32_t>(blank.size())));
    // A refused glyph leaves no record behind, so only the blank one is counted.
    EXPECT_EQ(writer.GlyphCount(), 1u);
}

TEST_F(FixFontFile, RefusesHeadersAndSizesThatDoNotHoldTogether) {
    Bytes otherClass = FontFile({}, {});
    // Byte 4 is the first byte of the class id, right behind the magic.
    otherClass[4] ^= 1;
    Bytes otherMagic = FontFile({}, {});
    otherMagic[0] = 'g';
    Bytes cutHeader = FontFile({}, {});
    cutHeader.pop_back();
    Bytes moreRecords = FontFile({{0x41, 1, 1, 0, 1, 0}}, {7});
    // Byte 20 is the low byte of the record count. Two records would need 48 bytes, but only 24
    // and one byte of data follow the header.
    moreRecords[20] = 2;  // N = 2, one record present
    Bytes moreData = FontFile({{0x41, 1, 1, 0, 1, 0}}, {7});
    // Byte 24 is the low byte of the data size, which now claims two bytes where one is present.
    moreData[24] = 2;
    // 24 * 0x0AAAAAAB is 2^32 + 8, which is just 8 in 32 bits. The 16 bytes added below would be
    // enough for that, so only a check in wider arithmetic refuses this file.
    Bytes wrappingCount = Header(0x0AAAAAAB, 0);  // 24 × N passes 32 bits
    wrappingCount.resize(28 + 16, 0);
    // Added to the 28 header bytes in 32 bits, this size wraps around to 12 and would seem to fit.
    Bytes hugeData = Header(0, 0xFFFFFFF0);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"another class id", otherClass}, {"wrong magic", otherMagic},      {"27 bytes", cutHeader},
        {"N past the end", moreRecords},  {"D past the end", moreData},     {"24 N wraps", wrappingCount},
        {"D huge", hugeData},
    };
    for (const Case& c : cases) {
        // The font starts with a face and a registered picture, so that a failed load has
        // something to clear and the checks below can tell that it did.
        ref_ptr<IKFont> font = MakeFont(20);
        ref_ptr<IKBg> gaiji = SolidPicture(4, 4, 0xFF000000);
        font->SetGlyph(0x41, gaiji.Get(), nullptr);
        EXPECT_EQ(LoadBytes(font.Get(), c.bytes), E_FAIL) << c.name;
        // Cleared: no face, no registered picture, no file.
        EXPECT_TRUE(font->IsGdiFont()) << c.name;
        EXPECT_EQ(font->GetCellSize()->height, 0) << c.name;
        EXPECT_EQ(font->GetChar(0x41, nullptr, nullptr), E_FAIL) << c.name;
    }
    ref_ptr<IKFont> font = NewFont();
    EXPECT_EQ(font->LoadStream(nullptr), E_FAIL);
    EXPECT_EQ(font->Load("no/such/font.fnt"), E_FAIL);
}

TEST_F(FixFontFile, AFileWithoutGlyphsLoadsAndEveryGlyphFails) {
    ref_ptr<IKFont> font = NewFont();
    // A header with no records and no data is a valid file. The font then counts as loaded from a
    // file, although it has no glyph to give.
    ASSERT_EQ(LoadBytes(font.Get(), FontFile({}, {})), S_OK);
    EXPECT_FALSE(font->IsGdiFont());
    for (std::uint16_t code : {0x20, 0x41, 0x82A0}) EXPECT_EQ(font->GetChar(code, nullptr, nullptr), E_FAIL);
}

TEST_F(FixFontFile, ChecksEachRecordWhenItsGlyphIsAskedFor) {
    const Bytes raw = {10, 20, 30, 40, 50, 60};  // a 3 × 2 glyph
    const Bytes packed = Packed(raw);
    const Bytes longer = Packed({10, 20, 30, 40, 50, 60, 70});
    const Bytes shorter = Packed({10, 20, 30, 40, 50});
    // Gives the packed length in the 16-bit type of a record's stored size.
    const auto at = [](const Bytes& b) { return static_cast<std::uint16_t>(b.size()); };
    Bytes data = raw;
    // Each offset is taken just before its bytes are appended. The raw glyph lies at 0, the packed
    // form at 6, and the two packed forms of the wrong length follow.
    const auto packedAt = static_cast<std::uint32_t>(data.size());
    data.insert(data.end(), packed.begin(), packed.end());
    const auto longerAt = static_cast<std::uint32_t>(data.size());
    data.insert(data.end(), longer.begin(), longer.end());
    const auto shorterAt = static_cast<std::uint32_t>(data.size());
    data.insert(data.end(), shorter.begin(), shorter.end());
    const auto size = static_cast<std::uint32_t>(data.size());

    struct Case {
        const char* name;
        Record record;
        Bytes expected;  // empty: E_FAIL
    };
    // The raw glyph needs 3 * 2 = 6 bytes: 7 stored are accepted with the last one ignored, 5 are
    // not. The offset size - 3 with 4 bytes ends one byte past the data, and 0xFFFFFFFF + 1 would
    // wrap to 0 in 32 bits. A packed glyph must decode to exactly 6 bytes.
    const Case cases[] = {
        {"raw", {0x41, 3, 2, 0, 6, 0}, raw},
        {"raw with bytes to spare", {0x41, 3, 2, 0, 7, 0}, raw},
        {"packed", {0x41, 3, 2, packedAt, at(packed), 1}, raw},
        {"raw too short", {0x41, 3, 2, 0, 5, 0}, {}},
        {"offset + size past D", {0x41, 3, 2, size - 3, 4, 0}, {}},
        {"offset past D", {0x41, 1, 1, 0xFFFFFFFF, 1, 0}, {}},
        {"packed decoding long", {0x41, 3, 2, longerAt, at(longer), 1}, {}},
        {"packed decoding short", {0x41, 3, 2, shorterAt, at(shorter), 1}, {}},
        {"packed cut", {0x41, 3, 2, packedAt, static_cast<std::uint16_t>(at(packed) - 1), 1}, {}},
        {"advance 0", {0x41, 0, 2, 0, 6, 0}, {}},
        {"negative height", {0x41, 3, -2, 0, 6, 0}, {}},
        {"5000 × 5000", {0x41, 5000, 5000, 0, 6, 0}, {}},
    };
    for (const Case& c : cases) {
        ref_ptr<IKFont> font = NewFont();
        // Loading succeeds for the bad records too. A record is judged when its glyph is
        // requested, so one bad glyph does not cost the font its others.
        ASSERT_EQ(LoadBytes(font.Get(), FontFile({c.record}, data)), S_OK) << c.name;
        KLibGlyphInfo info;
        EXPECT_EQ(GlyphCoverage(font.Get(), 0x41, &info), c.expected) << c.name;
        if (!c.expected.empty()) {
            EXPECT_EQ(info, (KLibGlyphInfo{3, 2, 9, 8, 1, 2, 3})) << c.name;
            ref_ptr<IKBg> picture = GlyphPicture(font.Get(), 0x41);
            ASSERT_TRUE(picture) << c.name;
            EXPECT_EQ(AlphaOf(picture.Get()), raw) << c.name;
        } else {
            // Empty coverage alone could also come from a glyph without pixels, so the failing
            // result is checked as well.
            EXPECT_EQ(font->GetChar(0x41, nullptr, nullptr), E_FAIL) << c.name;
        }
    }
}

TEST_F(FixFontFile, TheLaterOfTwoRecordsForACodeWins) {
    ref_ptr<IKFont> font = NewFont();
    // Both records describe a 1 x 1 glyph and differ only in their offset. The second points at
    // byte 1, so the coverage must be 6 and not 5.
    ASSERT_EQ(LoadBytes(font.Get(), FontFile({{0x41, 1, 1, 0, 1, 0}, {0x41, 1, 1, 1, 1, 0}}, {5, 6})), S_OK);
    EXPECT_EQ(GlyphCoverage(font.Get(), 0x41), (Bytes{6}));
}

// Records need not come in code order; a code's later record wins wherever
// the two lie, and a code no record names has no glyph.
TEST_F(FixFontFile, RecordsInAnyOrderAreFoundByTheirCode) {
    ref_ptr<IKFont> font = NewFont();
    // Each data byte is its offset plus one, so the coverage tells which record was used. Code
    // 0x41 has offsets 1 and 4 and must give 5; 0x8340 has offsets 0 and 2 and must give 3.
    ASSERT_EQ(LoadBytes(font.Get(), FontFile({{0x8340, 1, 1, 0, 1, 0},
                                              {0x41, 1, 1, 1, 1, 0},
                                              {0x8340, 1, 1, 2, 1, 0},
                                              {0x42, 1, 1, 3, 1, 0},
                                              {0x41, 1, 1, 4, 1, 0}},
                                             {1, 2, 3, 4, 5})),
              S_OK);
    EXPECT_EQ(GlyphCoverage(font.Get(), 0x41), (Bytes{5}));
    EXPECT_EQ(GlyphCoverage(font.Get(), 0x42), (Bytes{4}));
    EXPECT_EQ(GlyphCoverage(font.Get(), 0x8340), (Bytes{3}));
    // Most of these sit right beside a code the file holds, where a search that settled for the
    // nearest record would return a neighbour's glyph.
    for (std::uint16_t absent : {0x40, 0x43, 0x833F, 0x8341, 0xFFFF})
        EXPECT_EQ(font->GetChar(absent, nullptr, nullptr), E_FAIL) << std::hex << absent;
}

// A picture registered for a code comes before the file, the file before
// the outline.
TEST_F(FixFontFile, RegisteredPicturesComeBeforeTheFile) {
    ref_ptr<IKFont> font = MakeFont(20);
    // The outline of this code is 10 wide and the file's glyph only 1, so the width tells the two
    // sources apart.
    EXPECT_EQ(GlyphPicture(font.Get(), 0x41)->GetExtent()->width, 10);  // the outline
    ASSERT_EQ(LoadBytes(font.Get(), FontFile({{0x41, 1, 1, 0, 1, 0}}, {9})), S_OK);
    EXPECT_EQ(GlyphCoverage(font.Get(), 0x41), (Bytes{9}));
    ref_ptr<IKBg> gaiji = SolidPicture(2, 1, 0x33000000);
    // The picture is 2 x 1 with alpha 0x33, which gives two coverage bytes that neither the file
    // nor its size could produce.
    font->SetGlyph(0x41, gaiji.Get(), nullptr);
    EXPECT_EQ(GlyphCoverage(font.Get(), 0x41), (Bytes{0x33, 0x33}));
    // Registering a null picture removes the entry, and the glyph from the file shows again
    // because the picture only covered it.
    font->SetGlyph(0x41, nullptr, nullptr);
    EXPECT_EQ(GlyphCoverage(font.Get(), 0x41), (Bytes{9}));
    font->Create(20, "Synthetic Gothic", 4);  // a new face leaves the file
    EXPECT_TRUE(font->IsGdiFont());
    EXPECT_EQ(GlyphPicture(font.Get(), 0x41)->GetExtent()->width, 10);
}

}  // namespace

// The PGX codec: round trips, the header and info block it writes, and the
// damaged or hostile files it must refuse or load without trusting them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/lzss.h"
#include "data/seal_stream.h"
#include "image/pgx_codec.h"
#include "tests/fixtures/short_write_stream.h"
#include "tests/image/codec_test_support.h"

namespace {

// Tests the PGX saver and loader against each other and against files put together by hand. Saved
// and Load make the round trip, while PgxFile joins a 32-byte header of little-endian words, an
// optional sealed info block and LZSS-packed pixels, using the payloads that Packed and Sealed
// produce. The true first four packed bytes stand in the header at offset 4, and a saved file
// holds random bytes in their old place. The tests change one field or payload at a time and check
// the result code, the pixels, the info entries and the stream position.
std::uint32_t Word(const Bytes& bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

// Appends the low byte first, so that Word reads the same value back: 0x10000000 becomes 00 00 00
// 10.
void PutWord(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes Saved(IKBg& picture) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    EXPECT_EQ(ref_ptr<KLibPGXSaver>::New()->Save(stream.Get(), &picture, nullptr), kBgSaved);
    // The saver must leave the stream at the end of what it wrote.
    EXPECT_EQ(stream->Tell(), stream->GetSize());
    return StreamBytes(stream.Get());
}

// Each call makes a new loader, so nothing can carry over from one load to the next.
Loaded Load(const Bytes& file) { return LoadWith(*ref_ptr<KLibPGXLoader>::New(), StreamOf(file).Get()); }

// A PGX file from its parts: the true head is taken from the packed bytes.
struct PgxParts {
    std::uint32_t width = 2;
    std::uint32_t height = 2;
    // 0x1 stands for alpha and 0x10000000 for an info block. PgxFile does not derive the second
    // from infoBlock, so a test that passes a block has to set the flag too.
    std::uint32_t flags = 0;
    Bytes infoBlock = {};
    Bytes packed = {};
    std::uint32_t packedSize = 0;  // 0: the packed bytes' count
};

Bytes PgxFile(const PgxParts& p) {
    Bytes file = {'P', 'G', 'X', 0};
    // Word reads four bytes without a range check, so a shorter payload gets a head of 0 instead.
    PutWord(file, p.packed.size() >= 4 ? Word(p.packed, 0) : 0);
    PutWord(file, p.width);
    PutWord(file, p.height);
    PutWord(file, p.flags);
    // A size other than 0 is written as given, which lets a test claim more or fewer bytes than
    // really follow.
    PutWord(file, p.packedSize ? p.packedSize : static_cast<std::uint32_t>(p.packed.size()));
    PutWord(file, 0);
    PutWord(file, 0);
    file.insert(file.end(), p.infoBlock.begin(), p.infoBlock.end());
    // The packed bytes go in whole, so here the true head stands in both places, unlike in a saved
    // file.
    file.insert(file.end(), p.packed.begin(), p.packed.end());
    return file;
}

Bytes Packed(const Bytes& pixels) {
    auto coder = std::make_unique<KLibLZSS>();
    std::uint8_t* out = nullptr;
    std::uint32_t length = 0;
    EXPECT_EQ(coder->EncodeTo(pixels.data(), &out, static_cast<std::uint32_t>(pixels.size()), &length, true), S_OK);
    // The coder hands over an array that the caller must free with delete[], so the bytes are
    // copied out first.
    Bytes packed(out, out + length);
    delete[] out;
    return packed;
}

// A sealed image of the given plain bytes, as the info block holds one.
Bytes Sealed(const Bytes& plain) {
    ref_ptr<KLibSealStream> seal = ref_ptr<KLibSealStream>::New();
    seal->Write(plain.data(), static_cast<std::uint32_t>(plain.size()));
    ref_ptr<KLibMemStream> out = ref_ptr<KLibMemStream>::New();
    EXPECT_GT(seal->SaveStream(out.Get()), 0u);
    return StreamBytes(out.Get());
}

ref_ptr<IKBg> Painted(std::int32_t width, std::int32_t height, bool hasAlpha) {
    ref_ptr<IKBg> picture = NewPicture(width, height, hasAlpha);
    Paint(*picture, [](std::int32_t x, std::int32_t y) {
        const auto ux = static_cast<std::uint32_t>(x);
        const auto uy = static_cast<std::uint32_t>(y);
        // Unsigned arithmetic lets the products wrap without undefined behaviour. At (1, 1) the
        // sum is 0x0C10161A, and since 1 % 3 is not 0 the top bit is flipped, giving 0x8C10161A.
        // The fourth byte is filled even for pictures without alpha, so the comparisons also show
        // whether PGX keeps it there.
        return (ux * 0x01030507u + uy * 0x0B0D1113u) ^ ((ux * uy) % 3 ? 0x80000000u : 0u);
    });
    return picture;
}

TEST(PgxCodecTest, RoundTripKeepsPixelsAlphaFlagAndEntries) {
    struct Case {
        std::int32_t width, height;
        bool hasAlpha;
        bool withEntries;
    };
    // The sizes include a single row and a single column, and each alpha setting occurs both with
    // and without entries.
    for (const Case& c :
         {Case{7, 5, true, true}, Case{13, 1, false, true}, Case{1, 9, true, false}, Case{64, 33, false, false}}) {
        ref_ptr<IKBg> picture = Painted(c.width, c.height, c.hasAlpha);
        if (c.withEntries) {
            // The explicit length keeps the zero bytes; built from the literal alone, the string
            // would end after \x03.
            picture->SetInfo("PgxInfo/num", BufferHolding(std::string("\x03\x00\x00\x00", 4)).Get());
            // An entry whose buffer holds no bytes still counts and must come back, unlike an
            // entry set with a null buffer.
            picture->SetInfo("empty", BufferHolding("").Get());
            picture->SetInfo("z", BufferHolding(std::string("a\0b", 3)).Get());
        }
        Loaded loaded = Load(Saved(*picture));
        ASSERT_EQ(loaded.result, S_OK) << c.width;
        EXPECT_EQ(loaded.picture->HasAlpha(), c.hasAlpha);
        EXPECT_EQ(FirstDifference(*loaded.picture, PixelsOf(*picture)), "") << c.width;
        ASSERT_EQ(InfoCount(*loaded.picture), c.withEntries ? 3 : 0);
        if (c.withEntries) {
            EXPECT_EQ(InfoBytes(*loaded.picture, "PgxInfo/num"), std::string("\x03\x00\x00\x00", 4));
            EXPECT_EQ(InfoBytes(*loaded.picture, "empty"), "");
            EXPECT_EQ(InfoBytes(*loaded.picture, "z"), std::string("a\0b", 3));
        }
    }
}

TEST(PgxCodecTest, HeaderOfAPictureWithoutEntries) {
    ref_ptr<IKBg> picture = Painted(5, 3, true);
    const Bytes file = Saved(*picture);
    // 32 header bytes and at least four packed bytes; the fixed offsets read below depend on it.
    ASSERT_GE(file.size(), 36u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'P', 'G', 'X', 0}));
    EXPECT_EQ(Word(file, 8), 5u);
    EXPECT_EQ(Word(file, 12), 3u);
    EXPECT_EQ(Word(file, 16), 0x1u);  // alpha, no info block
    // Without an info block, everything after the 32-byte header is packed data.
    EXPECT_EQ(Word(file, 20), file.size() - 32);
    EXPECT_EQ(Word(file, 24), 0u);
    EXPECT_EQ(Word(file, 28), 0u);
    // The packed data from offset 32, its true head in the header.
    Bytes packed = Packed(Bytes(reinterpret_cast<const std::uint8_t*>(picture->GetPixels()),
                                reinterpret_cast<const std::uint8_t*>(picture->GetPixels()) + 5 * 3 * 4));
    EXPECT_EQ(Word(file, 4), Word(packed, 0));
    // Offsets 32 to 35 are left out because the saver puts random bytes there; from 36 on the file
    // must equal the coder's own output.
    EXPECT_EQ(Bytes(file.begin() + 36, file.end()), Bytes(packed.begin() + 4, packed.end()));
}

TEST(PgxCodecTest, TwoSavesDifferOnlyInTheRandomBytes) {
    ref_ptr<IKBg> picture = Painted(9, 4, false);
    const Bytes first = Saved(*picture);
    const Bytes second = Saved(*picture);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        // These four bytes directly follow the header only because the picture has no entries; an
        // info block would come in between.
        if (i >= 32 && i < 36) continue;
        EXPECT_EQ(first[i], second[i]) << i;
    }
}

TEST(PgxCodecTest, EntriesInTheInfoBlockAndEntriesWithoutBytesLeftOut) {
    ref_ptr<IKBg> picture = Painted(3, 3, false);
    picture->SetInfo("kept", BufferHolding("1").Get());
    picture->SetInfo("nothing", nullptr);
    const Bytes file = Saved(*picture);
    // The info flag stands alone because the picture has no alpha.
    EXPECT_EQ(Word(file, 16), 0x10000000u);
    Loaded loaded = Load(file);
    ASSERT_EQ(loaded.result, S_OK);
    EXPECT_EQ(InfoCount(*loaded.picture), 1);
    EXPECT_EQ(InfoBytes(*loaded.picture, "kept"), "1");
}

TEST(PgxCodecTest, PicturesOfFewZerosPadTheirPackedDataToFourBytes) {
    for (const std::int32_t side : {1, 2}) {
        // The picture is left unpainted, so its pixels are 0 and pack into very little: 4 bytes of
        // zeros for side 1, 16 for side 2.
        ref_ptr<IKBg> picture = NewPicture(side, side, true);
        const Bytes file = Saved(*picture);
        // The head kept in the header is four bytes long, so a smaller packed size cannot hold it;
        // the loader refuses a size of 3.
        EXPECT_EQ(Word(file, 20), 4u) << side;
        EXPECT_EQ(file.size(), 36u) << side;
        Loaded loaded = Load(file);
        ASSERT_EQ(loaded.result, S_OK);
        EXPECT_EQ(FirstDifference(*loaded.picture, PixelsOf(*picture)), "");
    }
}

TEST(PgxCodecTest, SaveRefusesAnEmptyPictureAndReportsShortWrites) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    // A picture on which Create was never called has nothing to save, and the refusal must come
    // before the first write.
    EXPECT_EQ(ref_ptr<KLibPGXSaver>::New()->Save(stream.Get(), NewPicture().Get(), nullptr), E_FAIL);
    EXPECT_EQ(stream->GetSize(), 0u);

    ref_ptr<IKBg> picture = Painted(30, 20, false);
    picture->SetInfo("a", BufferHolding("entry").Get());
    // One save is enough to learn the size, since the random bytes change from save to save but
    // the length does not.
    const std::uint32_t whole = static_cast<std::uint32_t>(Saved(*picture).size());
    // Short in the header, in the info block and in the packed data.
    for (const std::uint32_t room : {10u, 40u, whole - 1}) {
        // The info block starts at offset 32, so room for 40 bytes ends inside it, and whole - 1
        // loses just the last packed byte.
        ref_ptr<ShortWriteStream> shortStream = ref_ptr<ShortWriteStream>::New(room);
        EXPECT_EQ(ref_ptr<KLibPGXSaver>::New()->Save(shortStream.Get(), picture.Get(), nullptr), E_FAIL) << room;
    }
    EXPECT_EQ(ref_ptr<KLibPGXSaver>::New()->SaveToBuffer(CreateBuffer().Get(), picture.Get(), nullptr), kBgSaved);
}

TEST(PgxCodecTest, ForeignAndUnusableHeadersAreRefusedWithTheStreamKept) {
    // 16 bytes are the pixels of the default 2 x 2 picture, so in the cases below only the named
    // field is wrong.
    const Bytes packed = Packed(Bytes(16, 1));
    struct Case {
        const char* name;
        Bytes file;
        bool canLoad;  // only the magic decides CanLoad
    };
    Bytes notPgx = PgxFile({.packed = packed});
    notPgx[3] = 'Z';
    // A width of 40000 fails by its side alone, as one row takes only 160,000 bytes. 20000 x 20000
    // fails by its area: 1,600,000,000 bytes against a limit of 268,435,456.
    const std::vector<Case> cases = {
        {"PGX followed by another byte", notPgx, false},
        {"short header", Bytes(notPgx.begin(), notPgx.begin() + 31), false},
        {"width 0", PgxFile({.width = 0, .packed = packed}), true},
        {"width 40000", PgxFile({.width = 40000, .height = 1, .packed = packed}), true},
        {"area past 2^28 bytes", PgxFile({.width = 20000, .height = 20000, .packed = packed}), true},
        {"packed size 3", PgxFile({.packed = packed, .packedSize = 3}), true},
    };
    for (const Case& c : cases) {
        ref_ptr<KLibMemStream> stream = StreamOf(c.file, 0);
        EXPECT_EQ(ref_ptr<KLibPGXLoader>::New()->CanLoad(stream.Get()), c.canLoad ? S_OK : E_FAIL) << c.name;
        EXPECT_EQ(stream->Tell(), 0u);
        // The sevens show that a refused GetInfo leaves the caller's structure untouched.
        BgImageInfo info{7, 7, 7};
        EXPECT_EQ(ref_ptr<KLibPGXLoader>::New()->GetInfo(stream.Get(), &info), E_FAIL) << c.name;
        EXPECT_EQ(info.width, 7);
        EXPECT_EQ(stream->Tell(), 0u);
        EXPECT_EQ(LoadWith(*ref_ptr<KLibPGXLoader>::New(), stream.Get()).result, E_FAIL) << c.name;
        EXPECT_EQ(stream->Tell(), 0u) << c.name;
    }
}

TEST(PgxCodecTest, PayloadsThatComeUpShortLoadAsTheBlankPicture) {
    const Bytes pixels(2 * 2 * 4, 0x5A);
    const Bytes packed = Packed(pixels);
    // The first size is one byte too many; the second is so large that adding the 32-byte header
    // in 32 bits would wrap round to 0x10.
    const std::vector<Bytes> files = {
        PgxFile({.packed = packed, .packedSize = static_cast<std::uint32_t>(packed.size() + 1)}),
        PgxFile({.packed = packed, .packedSize = 0xFFFFFFF0u}),
    };
    for (const Bytes& file : files) {
        Loaded loaded = Load(file);
        // Once the header is accepted, a short payload is not an error: the load succeeds with
        // every pixel 0.
        ASSERT_EQ(loaded.result, S_OK);
        EXPECT_EQ(FirstDifference(*loaded.picture, std::vector<std::uint32_t>(4, 0)), "");
    }
}

TEST(PgxCodecTest, PackedDataEndingEarlyLeavesTheRestZero) {
    const Bytes packed = Packed(Bytes(2 * 4, 0x5A));  // one row of a 2 x 2 picture
    Loaded loaded = Load(PgxFile({.packed = packed}));
    ASSERT_EQ(loaded.result, S_OK);
    // The packed size is right here and only the unpacked data is short, so the 8 decoded bytes
    // stay, where a short payload leaves nothing.
    EXPECT_EQ(FirstDifference(*loaded.picture, {0x5A5A5A5Au, 0x5A5A5A5Au, 0, 0}), "");
}

TEST(PgxCodecTest, InfoBlocksThatDoNotHoldTogetherLeaveNoEntries) {
    const Bytes pixels(2 * 2 * 4, 0x21);
    const Bytes packed = Packed(pixels);
    // Builds the plain info image: entry count, name length, the name "ab", value length 1 and the
    // value 'x', 15 bytes in all. Only the two numbers vary; the bytes always hold one entry with
    // a two-letter name.
    auto plain = [](std::uint32_t count, std::uint32_t nameLength) {
        Bytes bytes;
        PutWord(bytes, count);
        PutWord(bytes, nameLength);
        bytes.insert(bytes.end(), {'a', 'b'});
        PutWord(bytes, 1);
        bytes.push_back('x');
        return bytes;
    };
    Bytes damaged = Sealed(plain(1, 2));
    damaged[14] ^= 0xFF;  // the checksum no longer matches
    struct Case {
        const char* name;
        Bytes block;
        std::int32_t entries;
    };
    const std::vector<Case> cases = {
        {"valid", Sealed(plain(1, 2)), 1},
        {"cannot be unsealed", damaged, 0},
        {"count -1", Sealed(plain(0xFFFFFFFFu, 2)), 0},
        {"name length past the image", Sealed(plain(1, 1000)), 0},
        {"more entries than the image holds", Sealed(plain(2, 2)), 0},
    };
    for (const Case& c : cases) {
        // Without the flag the loader would have no sign of a block. A bad block costs the entries
        // but never the load, so the result is S_OK in each case.
        Loaded loaded = Load(PgxFile({.flags = 0x10000000u, .infoBlock = c.block, .packed = packed}));
        ASSERT_EQ(loaded.result, S_OK) << c.name;
        EXPECT_EQ(InfoCount(*loaded.picture), c.entries) << c.name;
        if (c.entries) {
            EXPECT_EQ(InfoBytes(*loaded.picture, "ab"), "x");
        }
    }
}

TEST(PgxCodecTest, LoadLeavesTheStreamAfterTheBytesItRead) {
    ref_ptr<IKBg> picture = Painted(4, 4, false);
    Bytes file = Saved(*picture);
    const std::size_t end = file.size();
    // Three bytes follow the file, so a loader that read to the end of the stream would stop at
    // end + 3.
    file.insert(file.end(), {1, 2, 3});
    ref_ptr<KLibMemStream> stream = StreamOf(file);
    ASSERT_EQ(LoadWith(*ref_ptr<KLibPGXLoader>::New(), stream.Get()).result, S_OK);
    EXPECT_EQ(stream->Tell(), end);
}

}  // namespace

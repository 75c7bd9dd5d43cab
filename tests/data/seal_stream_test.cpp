/*
 * Checks the sealed image format and the file handling of KLibSealStream. The memory tests turn
 * plain bytes into an image with SealedWith and ImageOf, damage it or keep it, and feed it to
 * LoadStream through SourceOf. An image is a 12-byte header (signature, checksum, length) and a
 * body enciphered in 8-byte blocks with a plain tail. The file tests follow the remembered path: a
 * writable load sets it, a write-back uses it and SaveStream drops it. The default key and the
 * open fault are global and must be put back after use.
 */
#include "data/seal_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "data/atomic_file_stream.h"
#include "data/buffer.h"
#include "data/cipher_keys.h"
#include "data/secure_bf.h"
#include "kernel/ref_ptr.h"
#include "tests/data/temp_folder.h"
#include "tests/data/test_bytes.h"
#include "tests/fixtures/short_write_stream.h"
#include "tests/fixtures/stream_contents.h"

namespace {

// A memory stream that remembers the largest read asked of it.
class RecordingStream : public KLibMemStream {
public:
    // The size is noted before the base class runs, so an oversized request counts even when fewer
    // bytes come back.
    std::uint32_t Read(void* destination, std::uint32_t n) override {
        largestRead = std::max(largestRead, n);
        return KLibMemStream::Read(destination, n);
    }
    std::uint32_t largestRead = 0;
};

ref_ptr<KLibSealStream> SealedWith(const std::vector<std::uint8_t>& plain) {
    auto stream = ref_ptr<KLibSealStream>::New();
    stream->Write(plain.data(), static_cast<std::uint32_t>(plain.size()));
    return stream;
}

// The file image of the given plain bytes under the default key.
std::vector<std::uint8_t> ImageOf(const std::vector<std::uint8_t>& plain) {
    auto image = ref_ptr<KLibMemStream>::New();
    SealedWith(plain)->SaveStream(image.Get());
    return StreamBytes(image.Get());
}

ref_ptr<RecordingStream> SourceOf(const std::vector<std::uint8_t>& bytes) {
    auto source = ref_ptr<RecordingStream>::New();
    source->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // The write has left the position at the end, where a load would find no header.
    source->Seek(0);
    return source;
}

// Reads four bytes as little-endian, so 0D 00 00 00 gives 13; at + 3 must lie inside the vector.
// The top byte is widened first, because it would otherwise promote to int and a value of 0x80 or
// more would be shifted into the sign bit.
std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

TEST(SealStreamTest, ImageOfThirteenBytes) {
    const auto plain = RandomBytes(13, 1);
    const auto image = ImageOf(plain);
    ASSERT_EQ(image.size(), 25u);
    EXPECT_EQ(std::memcmp(image.data(), "QMV\0", 4), 0);
    EXPECT_EQ(Word(image, 4), KLibSealStream::Checksum(plain.data(), 13));
    EXPECT_EQ(Word(image, 8), 13u);

    // The expected body comes from the bare cipher: 13 bytes hold one whole block, enciphered at
    // 12 to 19, and a tail of 5, kept as it is at 20 to 24.
    auto cipher = ref_ptr<KLibSecureBf>::New(GetCipherKeys().sealDefaultKey);
    std::uint8_t block[8];
    cipher->EncipherBlocks(plain.data(), block, 8);
    EXPECT_TRUE(std::equal(block, block + 8, image.begin() + 12));
    EXPECT_TRUE(std::equal(plain.begin() + 8, plain.end(), image.begin() + 20));
}

TEST(SealStreamTest, BodyShorterThanABlockIsPlain) {
    const auto plain = BytesOf("1234567");
    const auto image = ImageOf(plain);
    ASSERT_EQ(image.size(), 19u);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), image.begin() + 12));
}

TEST(SealStreamTest, Checksum) {
    const std::vector<std::uint8_t> zeros(254, 0);
    // The checksum adds to each byte its index modulo 253. Zeros leave just the indexes, 0 + ... +
    // 252 = 31878, and the 254th byte has index 253, which wraps to 0 and adds nothing. "abc"
    // gives 97 + 98 + 99 + 0 + 1 + 2 = 297.
    EXPECT_EQ(KLibSealStream::Checksum(zeros.data(), 253), 31878u);
    EXPECT_EQ(KLibSealStream::Checksum(zeros.data(), 254), 31878u);
    EXPECT_EQ(KLibSealStream::Checksum(BytesOf("abc").data(), 3), 297u);
    const std::vector<std::uint8_t> ff(600, 0xFF);
    // 600 x 255 + 2 x (0 + ... + 252) + (0 + ... + 93)
    EXPECT_EQ(KLibSealStream::Checksum(ff.data(), 600), 600u * 255 + 2 * 31878 + 93 * 94 / 2);
}

TEST(SealStreamTest, LoadStreamGivesBackThePlainDataAtPositionZero) {
    // The lengths give bodies with no whole block (1, 7), exactly one (8), one and a tail (13),
    // and many whole blocks (1000, 30000).
    for (std::size_t n : {1u, 7u, 8u, 13u, 1000u, 30000u}) {
        const auto plain = RandomBytes(n, static_cast<std::uint32_t>(n));
        auto stream = ref_ptr<KLibSealStream>::New();
        EXPECT_TRUE(stream->LoadStream(SourceOf(ImageOf(plain)).Get())) << n;
        EXPECT_EQ(stream->Tell(), 0u);
        EXPECT_EQ(StreamBytes(stream.Get()), plain);
    }
}

// Each damaged image is refused; the stream keeps its content and position,
// and no read of the claimed length is ever tried.
TEST(SealStreamTest, DamagedImagesLeaveTheStreamUnchanged) {
    const auto good = ImageOf(RandomBytes(40, 2));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
    };
    std::vector<Case> cases;
    auto with = [&good](std::size_t at, std::uint8_t value) {
        auto image = good;
        image[at] = value;
        return image;
    };
    cases.push_back({"fourth signature byte", with(3, 1)});
    cases.push_back({"first letter", with(0, 'q')});
    cases.push_back({"third letter", with(2, 'W')});
    cases.push_back({"length beyond the source", with(11, 0xFF)});
    cases.push_back({"length one beyond the source", with(8, 41)});
    // The good image has 12 + 40 = 52 bytes, so the cuts at 0 to 51 cover an empty source, a
    // partial header and, from 12 on, an incomplete body.
    for (std::size_t n = 0; n < good.size(); ++n) {
        cases.push_back({"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + n)});
    }
    const auto before = BytesOf("earlier content");
    for (const Case& c : cases) {
        auto stream = SealedWith(before);
        stream->Seek(3);
        auto source = SourceOf(c.image);
        EXPECT_FALSE(stream->LoadStream(source.Get())) << c.what << " " << c.image.size();
        EXPECT_EQ(StreamBytes(stream.Get()), before) << c.what;
        EXPECT_EQ(stream->Tell(), 3u);
        // A read may be as large as the 40 real body bytes but not as large as a false length, so
        // the claim has to be compared with the source before the body is read.
        EXPECT_LE(source->largestRead, std::max<std::uint32_t>(KLibSealStream::kHeaderSize, 40)) << c.what;
    }
}

// Unlike the refusals above, a checksum failure comes with new content: the checksum covers the
// plain bytes and can be compared only after deciphering. Callers must not take false to mean that
// the stream is unchanged.
TEST(SealStreamTest, ChecksumMismatchKeepsTheDecipheredData) {
    const auto plain = RandomBytes(21, 3);
    auto image = ImageOf(plain);
    image[4] ^= 0x01;
    auto stream = ref_ptr<KLibSealStream>::New();
    EXPECT_FALSE(stream->LoadStream(SourceOf(image).Get()));
    EXPECT_EQ(StreamBytes(stream.Get()), plain);
    EXPECT_EQ(stream->Tell(), 0u);
}

TEST(SealStreamTest, EveryDamagedBodyByteIsNoticed) {
    const auto plain = RandomBytes(29, 4);
    const auto good = ImageOf(plain);
    // From byte 4 the flips hit checksum, length and body in turn. In the low length byte, 29
    // becomes 61, more than the source holds; in the plain tail the sum shifts by 32; in an
    // enciphered block the deciphered bytes come out wrong.
    for (std::size_t at = 4; at < good.size(); ++at) {
        auto image = good;
        image[at] ^= 0x20;
        auto stream = ref_ptr<KLibSealStream>::New();
        EXPECT_FALSE(stream->LoadStream(SourceOf(image).Get())) << at;
    }
}

TEST(SealStreamTest, SaveStreamReportsAShortWriteAsNothing) {
    const auto plain = RandomBytes(30, 5);
    // The image needs 12 + 30 = 42 bytes, so the write stops at once, inside the header, right
    // after it, or one byte before the end.
    for (std::uint32_t room : {0u, 5u, 12u, 41u}) {
        auto destination = ref_ptr<ShortWriteStream>::New(room);
        EXPECT_EQ(SealedWith(plain)->SaveStream(destination.Get()), 0u) << room;
    }
    auto destination = ref_ptr<ShortWriteStream>::New(42u);
    EXPECT_EQ(SealedWith(plain)->SaveStream(destination.Get()), 42u);
}

TEST(SealStreamTest, SaveStreamKeepsThePosition) {
    auto stream = SealedWith(RandomBytes(30, 6));
    stream->Seek(17);
    auto destination = ref_ptr<KLibMemStream>::New();
    EXPECT_EQ(stream->SaveStream(destination.Get()), 42u);
    EXPECT_EQ(stream->Tell(), 17u);
    EXPECT_EQ(ref_ptr<KLibSealStream>::New()->SaveStream(destination.Get()), 0u);
}

TEST(SealStreamTest, EmptyKeyMeansTheDefaultKeyWhichIsASetting) {
    const auto plain = RandomBytes(24, 7);
    auto withEmpty = ref_ptr<KLibSealStream>::New("");
    withEmpty->Write(plain.data(), 24);
    auto image = ref_ptr<KLibMemStream>::New();
    withEmpty->SaveStream(image.Get());
    EXPECT_EQ(StreamBytes(image.Get()), ImageOf(plain));

    // This copy is needed to put the key back; the setting is global and would otherwise change
    // the images made by later tests.
    const CipherKeySettings kept = GetCipherKeys();
    CipherKeySettings other = kept;
    other.sealDefaultKey = "OtherSeals";
    SetCipherKeys(other);
    const auto otherImage = ImageOf(plain);
    SetCipherKeys(kept);
    EXPECT_NE(otherImage, ImageOf(plain));

    auto ownKey = ref_ptr<KLibSealStream>::New("OtherSeals");
    EXPECT_TRUE(ownKey->LoadStream(SourceOf(otherImage).Get()));
    EXPECT_EQ(StreamBytes(ownKey.Get()), plain);
}

class SealFileTest : public ::testing::Test {
protected:
    // The fault switch is static and would outlast a test that ended early, so it is cleared after
    // each file test.
    ~SealFileTest() override { KLibAtomicFileStream::SetOpenFaultForTesting(false); }

    std::string Target() const { return folder.File("gsave.dat"); }
    // Whether a writer's temporary is left in the folder.
    bool AnyTemporary() const {
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            if (entry.path().filename().string().ends_with(KLibAtomicFileStream::kTemporarySuffix)) return true;
        return false;
    }

    TempFolder folder;
};

TEST_F(SealFileTest, SaveAndLoadAFile) {
    const auto plain = RandomBytes(5000, 8);
    EXPECT_EQ(SealedWith(plain)->Save(Target().c_str()), 5012u);
    EXPECT_EQ(TempFolder::ReadAll(Target()), ImageOf(plain));
    EXPECT_FALSE(AnyTemporary());

    auto stream = ref_ptr<KLibSealStream>::New();
    EXPECT_TRUE(stream->Load(Target().c_str(), true));
    EXPECT_EQ(StreamBytes(stream.Get()), plain);
    EXPECT_EQ(stream->RememberedPathForTesting(), "");
}

TEST_F(SealFileTest, MissingFileFailsOnlyWhenReadOnly) {
    for (bool readOnly : {true, false}) {
        auto stream = ref_ptr<KLibSealStream>::New();
        // A missing file is an error for a read-only load but an empty start for a writable one.
        // Even then no path is remembered, so destroying the stream creates no file.
        EXPECT_EQ(stream->Load(Target().c_str(), readOnly), !readOnly);
        EXPECT_EQ(stream->RememberedPathForTesting(), "");
        EXPECT_EQ(stream->GetSize(), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(Target()));
}

// A FIFO at the name loads as a missing file does, at once,
// and is never written back over.
TEST_F(SealFileTest, WhatIsNoRegularFileLoadsAsAMissingFile) {
    // Opening a FIFO for reading normally blocks until a writer appears, so a loader that opened
    // it without checking its type would hang here.
    ASSERT_EQ(mkfifo(Target().c_str(), 0600), 0);
    for (bool readOnly : {true, false}) {
        auto stream = ref_ptr<KLibSealStream>::New();
        EXPECT_EQ(stream->Load(Target().c_str(), readOnly), !readOnly);
        EXPECT_EQ(stream->RememberedPathForTesting(), "");
    }
    EXPECT_TRUE(std::filesystem::is_fifo(Target()));
}

TEST_F(SealFileTest, SavingAnEmptyStreamLeavesAnEmptyFileThatDoesNotLoad) {
    TempFolder::WriteAll(Target(), ImageOf(BytesOf("old")));
    // Save also returns 0 when it fails, so the result alone proves little; the file size of 0
    // shows that the old image was replaced.
    EXPECT_EQ(ref_ptr<KLibSealStream>::New()->Save(Target().c_str()), 0u);
    EXPECT_TRUE(std::filesystem::exists(Target()));
    EXPECT_EQ(std::filesystem::file_size(Target()), 0u);
    EXPECT_FALSE(ref_ptr<KLibSealStream>::New()->Load(Target().c_str(), true));
}

TEST_F(SealFileTest, WritableLoadWritesChangesBackWhenDestroyed) {
    TempFolder::WriteAll(Target(), ImageOf(BytesOf("first")));
    {
        auto stream = ref_ptr<KLibSealStream>::New();
        EXPECT_TRUE(stream->Load(Target().c_str(), false));
        EXPECT_EQ(stream->RememberedPathForTesting(), Target());
        // The load leaves the position at 0, so without this the new text would overwrite "first"
        // instead of following it.
        stream->Seek(5);
        stream->Write(" and more", 9);
    }
    EXPECT_EQ(TempFolder::ReadAll(Target()), ImageOf(BytesOf("first and more")));
}

TEST_F(SealFileTest, LoadingAgainWritesTheEarlierFileBackFirst) {
    const std::string other = folder.File("other.dat");
    TempFolder::WriteAll(Target(), ImageOf(BytesOf("one")));
    TempFolder::WriteAll(other, ImageOf(BytesOf("two")));
    auto stream = ref_ptr<KLibSealStream>::New();
    EXPECT_TRUE(stream->Load(Target().c_str(), false));
    stream->Seek(3);
    stream->Write("!", 1);
    EXPECT_TRUE(stream->Load(other.c_str(), true));
    // The stream is still alive here, so the write-back came from the second Load and not from the
    // destructor.
    EXPECT_EQ(TempFolder::ReadAll(Target()), ImageOf(BytesOf("one!")));
}

TEST_F(SealFileTest, SaveStreamFirstMeansNothingIsWrittenBack) {
    const auto original = ImageOf(BytesOf("original"));
    TempFolder::WriteAll(Target(), original);
    {
        auto stream = ref_ptr<KLibSealStream>::New();
        EXPECT_TRUE(stream->Load(Target().c_str(), false));
        auto elsewhere = ref_ptr<KLibMemStream>::New();
        EXPECT_GT(stream->SaveStream(elsewhere.Get()), 0u);
        // Saving elsewhere has dropped the remembered path, so the change made next is lost with
        // the stream.
        EXPECT_EQ(stream->RememberedPathForTesting(), "");
        stream->Write("changed", 7);
    }
    EXPECT_EQ(TempFolder::ReadAll(Target()), original);
}

// A save that cannot be completed leaves the old file as it was and no
// temporary file behind.
TEST_F(SealFileTest, FailedSaveKeepsTheOldFile) {
    const auto original = ImageOf(BytesOf("precious"));
    TempFolder::WriteAll(Target(), original);

    // The temporary file cannot be made.
    KLibAtomicFileStream::SetOpenFaultForTesting(true);
    EXPECT_EQ(SealedWith(BytesOf("new content"))->Save(Target().c_str()), 0u);
    KLibAtomicFileStream::SetOpenFaultForTesting(false);
    EXPECT_EQ(TempFolder::ReadAll(Target()), original);

    // The target cannot be replaced: it is a folder.
    const std::string folderTarget = folder.File("a-folder");
    // Here the save fails with its temporary already made, so this case also checks that the
    // temporary is removed again.
    std::filesystem::create_directory(folderTarget);
    EXPECT_EQ(SealedWith(BytesOf("new content"))->Save(folderTarget.c_str()), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget));
    EXPECT_FALSE(AnyTemporary());

    // The folder does not exist.
    EXPECT_EQ(SealedWith(BytesOf("x"))->Save(folder.File("no/such/file").c_str()), 0u);
}

}  // namespace

/*
 * Builds archives with the creator and checks them through the reader, so that expectations rest
 * on finished bytes. WriteArchive and Written cover the cases that need only a complete archive:
 * Written opens the bytes and exposes index entries and stored data. Cases about call order,
 * stream positions and failures drive the creator directly, with Begin first, then AddMemory or
 * AddMember, then Finish. The random generator behind the 1.20 gap keeps its state outside the
 * creator, so cases that compare gaps or rely on an exact archive size seed it before each write.
 */
#include "data/archive_creator.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "data/archive.h"
#include "data/archive_format.h"
#include "data/cipher_keys.h"
#include "data/mem_stream.h"
#include "kernel/ref_ptr.h"
#include "platform/files/file_time.h"
#include "platform/system/random15.h"
#include "tests/data/archive_test_support.h"
#include "tests/data/failing_buffers.h"
#include "tests/data/forwarding_stream.h"
#include "tests/data/test_bytes.h"

namespace {

// The archive as the reader sees it, and its bytes.
struct Written {
    Bytes bytes;
    ref_ptr<KLibMemStream> stream;
    ref_ptr<KLibArchive> archive;

    explicit Written(Bytes archiveBytes) : bytes(std::move(archiveBytes)) {
        stream = MemoryWith(bytes);
        archive = ref_ptr<KLibArchive>::New();
        // A constructor cannot hold a fatal assertion, so a failed open is only recorded and the
        // test carries on with a reader that has nothing open.
        EXPECT_EQ(archive->Open(stream.Get()), S_OK);
    }

    // Looks a name up in the index by hand: the low 16 bits of the hash pick the bucket, and the
    // two remaining words are compared over that bucket's run of entries. The addend must come
    // from the header, since a hash made with another one would miss. Of two entries with equal
    // hashes the first is returned, and an unknown name gives nullptr.
    const ArchiveIndexEntry* Entry(const std::string& name) const {
        const std::uint64_t hash = ArchiveNameHash(name, archive->Header().hashAddend);
        for (const ArchiveBucketRecord& bucket : archive->BucketRecords()) {
            if (bucket.key != BucketKey(hash)) continue;
            for (std::uint32_t i = bucket.first; i < bucket.first + bucket.count; ++i) {
                const ArchiveIndexEntry& entry = archive->Entries()[i];
                if (entry.hashMiddle == HashMiddle(hash) && entry.hashHigh == HashHigh(hash)) return &entry;
            }
        }
        return nullptr;
    }

    // The member's bytes as stored in the data area.
    Bytes Stored(const ArchiveIndexEntry& entry) const {
        // Entry offsets count from the start of the data area. The archive begins at byte 0 here,
        // so DataStart plus the offset indexes the byte vector directly.
        const auto start = static_cast<std::ptrdiff_t>(archive->DataStart() + entry.offset);
        return Bytes(bytes.begin() + start, bytes.begin() + start + entry.storedSize);
    }
};

// ---------------------------------------------------------------- storage rule

struct StorageCase {
    std::string name;
    std::int32_t mode;
    std::size_t size;
    std::uint32_t kind;
    std::uint32_t headField;  // the entry's length field for stored members
    // For stored members this is the smaller of size and head length, rounded down to blocks of 8.
    // So 3005 bytes under a head of 10240 give 375 blocks, or 3000 bytes, and 500 bytes give 62
    // blocks, or 496.
    std::size_t enciphered;   // bytes of whole blocks enciphered
};

TEST(ArchiveCreatorStorage, ByModeAndExtension) {
    // Mode 0 chooses by the text after the last dot, ignoring case: the picture extensions get a
    // head of 10240, the text and table ones are deflated, and the rest have a head as long as the
    // member. The other modes override the extension: 1 deflates even a png, 3, 4 and 5 set fixed
    // heads, and 2 and 9 cover the whole member.
    const StorageCase cases[] = {
        {"pic/a.png", 0, 3000, kArchiveStored, 10240, 3000},  // 375 whole blocks
        {"pic/B.PNG", 0, 3005, kArchiveStored, 10240, 3000},  // the last 5 bytes plain
        {"big.Jpg", 0, 20000, kArchiveStored, 10240, 10240},
        {"x.bmp", 0, 10, kArchiveStored, 10240, 8},
        {"x.psx", 0, 16, kArchiveStored, 10240, 16},
        {"five.bin", 0, 5, kArchiveStored, 5, 0},  // a whole-member head shorter than a block
        {"data.dat", 0, 1001, kArchiveStored, 1001, 1000},
        {"noextension", 0, 64, kArchiveStored, 64, 64},
        {"dir.txt/file", 0, 64, kArchiveStored, 64, 64},  // the last "." counts, whatever follows
        {"doc.txt", 0, 500, kArchiveDeflated, 500, 0},
        {"t.tar.csv", 0, 500, kArchiveDeflated, 500, 0},
        {"t.BCS", 0, 500, kArchiveDeflated, 500, 0},
        {"t.cdb", 0, 500, kArchiveDeflated, 500, 0},
        {"any.png", 1, 500, kArchiveDeflated, 500, 0},
        {"any.txt", 2, 500, kArchiveStored, 500, 496},
        {"any.txt", 3, 5000, kArchiveStored, 1024, 1024},
        {"any.txt", 4, 50000, kArchiveStored, 10240, 10240},
        {"any.txt", 5, 200000, kArchiveStored, 102400, 102400},
        {"any.txt", 9, 100, kArchiveStored, 100, 96},
    };
    for (const StorageCase& c : cases) {
        SCOPED_TRACE(c.name + " mode " + std::to_string(c.mode));
        const Bytes plain = RandomBytes(c.size, 11);
        const Written written(WriteArchive(kArchiveVersion110, {{c.name, plain, c.mode}}));
        const ArchiveIndexEntry* entry = written.Entry(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, c.kind);
        // The field has two meanings: the head length for a stored member, the size after
        // inflating for a deflated one.
        EXPECT_EQ(entry->length, c.kind == kArchiveStored ? c.headField : c.size);
        const Bytes stored = written.Stored(*entry);
        if (c.kind == kArchiveDeflated) {
            EXPECT_EQ(InflatedBytes(stored, static_cast<std::uint32_t>(c.size)), plain);
        } else {
            const std::string key = ArchiveMemberKey(ArchiveNameHash(c.name, 0));
            // Comparing the raw bytes pins both the key and the place where enciphering stops.
            // Reading back alone would also pass if writer and reader shared the same mistake.
            EXPECT_EQ(stored, EncipheredHead(plain, c.enciphered, key));
        }
        EXPECT_EQ(ReadRest(OpenMemberOf(written.archive.Get(), c.name).Get()), plain);
    }
}

// ---------------------------------------------------------------- names

TEST(ArchiveCreator, TwoNamesEqualAfterNormalisationAreBothWrittenAndTheFirstIsFound) {
    auto output = ref_ptr<KLibMemStream>::New();
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(kArchiveVersion110);
    ASSERT_EQ(creator->Begin(output.Get(), nullptr, 0), S_OK);
    const Bytes first = BytesOf("first");
    const Bytes second = BytesOf("second");
    // Both names normalise to DIR/FILE.DAT. Adding them succeeds, and the clash is reported only
    // by Finish.
    EXPECT_EQ(creator->AddMemory("Dir\\File.dat", first.data(), 5, 0), S_OK);
    EXPECT_EQ(creator->AddMemory("dir/file.DAT", second.data(), 6, 0), S_OK);
    ArchiveBuildStats stats{};
    // E_FAIL does not mean that nothing was written here: the statistics are filled in and the
    // archive below opens with both entries.
    EXPECT_EQ(creator->Finish(&stats), E_FAIL);
    EXPECT_EQ(stats.allNamesDistinct, 0u);
    EXPECT_EQ(stats.memberCount, 2u);
    // Equal hashes share their low 16 bits, so both entries fall into one bucket.
    EXPECT_EQ(stats.bucketCount, 1u);

    const Written written(StreamBytes(output.Get()));
    EXPECT_EQ(written.archive->Header().entryCount, 2u);
    EXPECT_EQ(ReadRest(OpenMemberOf(written.archive.Get(), "dir/file.dat").Get()), first);
}

TEST(ArchiveCreator, DistinctNamesFinishWithTheirStatistics) {
    auto output = ref_ptr<KLibMemStream>::New();
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(kArchiveVersion100);
    ASSERT_EQ(creator->Begin(output.Get(), nullptr, 0), S_OK);
    const Bytes bytes = BytesOf("x");
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(creator->AddMemory(name, bytes.data(), 1, 0), S_OK);
    ArchiveBuildStats stats{};
    EXPECT_EQ(creator->Finish(&stats), S_OK);
    EXPECT_EQ(stats.memberCount, 3u);
    // With an addend of 0 a one-letter name hashes to its upper-case code, so the three names give
    // 0x41, 0x42 and 0x43, and thus three buckets.
    EXPECT_EQ(stats.bucketCount, 3u);
    EXPECT_EQ(stats.allNamesDistinct, 1u);
}

TEST(ArchiveCreator, AnEmptyNameIsRefusedBeforeItIsCounted) {
    auto output = ref_ptr<KLibMemStream>::New();
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(kArchiveVersion110);
    ASSERT_EQ(creator->Begin(output.Get(), nullptr, 0), S_OK);
    const Bytes bytes = BytesOf("x");
    EXPECT_EQ(creator->AddMemory("", bytes.data(), 1, 0), E_FAIL);
    EXPECT_EQ(creator->AddMemory(nullptr, bytes.data(), 1, 0), E_FAIL);
    ArchiveBuildStats stats{};
    // Refused names leave the creator usable: Finish still succeeds and writes an archive without
    // members.
    EXPECT_EQ(creator->Finish(&stats), S_OK);
    EXPECT_EQ(stats.memberCount, 0u);
}

TEST(ArchiveCreator, CallsOutOfOrderFail) {
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(kArchiveVersion110);
    const Bytes bytes = BytesOf("x");
    // Without a successful Begin there is no output, so adding and finishing both fail. The failed
    // calls do no lasting harm, as the same creator then begins and finishes normally.
    EXPECT_EQ(creator->AddMemory("a", bytes.data(), 1, 0), E_FAIL);
    EXPECT_EQ(creator->Finish(nullptr), E_FAIL);
    EXPECT_EQ(creator->Begin(nullptr, nullptr, 0), E_FAIL);
    auto output = ref_ptr<KLibMemStream>::New();
    ASSERT_EQ(creator->Begin(output.Get(), nullptr, 0), S_OK);
    EXPECT_EQ(creator->Finish(nullptr), S_OK);
    EXPECT_EQ(creator->Finish(nullptr), E_FAIL);  // the streams are gone
}

TEST(ArchiveCreator, AMemberIsReadWholeFromZeroAndItsPositionKept) {
    const Bytes plain = RandomBytes(100, 3);
    auto member = MemoryWith(plain);
    // A position in the middle shows both halves of the rule: the bytes before 40 must be in the
    // archive, and the caller's position must be put back.
    member->Seek(40);
    auto output = ref_ptr<KLibMemStream>::New();
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(kArchiveVersion110);
    ASSERT_EQ(creator->Begin(output.Get(), nullptr, 0), S_OK);
    EXPECT_EQ(creator->AddMember("m.bin", member.Get(), 0), S_OK);
    EXPECT_EQ(member->Tell(), 40u);

    // A stream that cannot be read whole is counted but gets no entry.
    auto cut = ref_ptr<ShortReadStream>::New(50);
    // The stream holds 100 bytes but delivers only the first 50, so its size promises more than a
    // read returns.
    cut->Write(plain.data(), 100);
    EXPECT_EQ(creator->AddMember("cut.bin", cut.Get(), 0), E_FAIL);
    ArchiveBuildStats stats{};
    EXPECT_EQ(creator->Finish(&stats), S_OK);
    // The count covers members offered, including the one that failed, while the header's
    // entryCount covers only those that can be read back.
    EXPECT_EQ(stats.memberCount, 2u);
    const Written written(StreamBytes(output.Get()));
    EXPECT_EQ(written.archive->Header().entryCount, 1u);
    EXPECT_EQ(ReadRest(OpenMemberOf(written.archive.Get(), "m.bin").Get()), plain);
}

TEST(ArchiveCreator, TheArchiveStartsAtTheOutputsPosition) {
    auto output = ref_ptr<KLibMemStream>::New();
    const Bytes prefix(77, 0xAB);
    output->Write(prefix.data(), 77);
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(kArchiveVersion120);
    ASSERT_EQ(creator->Begin(output.Get(), nullptr, 0), S_OK);
    const Bytes plain = RandomBytes(500, 4);
    creator->AddMemory("m.bin", plain.data(), 500, 0);
    ASSERT_EQ(creator->Finish(nullptr), S_OK);
    const Bytes all = StreamBytes(output.Get());
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 77), prefix);
    // Open takes the stream's current position as the archive's base, so it must stand just behind
    // the 77 bytes of prefix.
    output->Seek(77);
    auto archive = ref_ptr<KLibArchive>::New();
    ASSERT_EQ(archive->Open(output.Get()), S_OK);
    EXPECT_EQ(ReadRest(OpenMemberOf(archive.Get(), "m.bin").Get()), plain);
    EXPECT_EQ(archive->Verify(nullptr), 0);
}

// ---------------------------------------------------------------- versions

class ArchiveCreatorVersions : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(ArchiveCreatorVersions, HeaderFieldsAndTheDataAreaCrc) {
    // The creator takes the time stamp from the clock during the write, so readings before and
    // after it bound the value without a fixed time.
    const std::uint64_t before = platform::UtcFileTime();
    const Written written(WriteArchive(GetParam(), {{"a.txt", BytesOf("alpha")}, {"b.dat", RandomBytes(900, 1)}}, 9));
    const std::uint64_t after = platform::UtcFileTime();
    const KLibArchiveHeader& header = written.archive->Header();
    // All 12 bytes are compared, including the zeros after the text, which a comparison of C
    // strings would not reach.
    EXPECT_EQ(std::string(header.signature, 12), std::string(ArchiveSignature(GetParam()), 12));
    EXPECT_GE(header.timeStamp, before);
    EXPECT_LE(header.timeStamp, after);
    EXPECT_EQ(header.hashAddend, 9u);
    EXPECT_EQ(header.entryCount, 2u);
    EXPECT_EQ(header.headerLength, GetParam() == kArchiveVersion100 ? 0u : ArchiveHeaderSize(GetParam()));
    // Header, gap and index lie before the data area, and their lengths add up to its start.
    const std::uint32_t dataStart = ArchiveHeaderSize(GetParam()) + header.gapLength + header.indexLength;
    EXPECT_EQ(written.archive->DataStart(), dataStart);
    // The checksum runs from the start of the data area to the end of the archive, so it covers
    // neither header nor index. Version 1.00 leaves the field at 0.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, written.bytes.data() + dataStart, static_cast<uInt>(written.bytes.size() - dataStart)));
    EXPECT_EQ(header.crc, GetParam() == kArchiveVersion100 ? 0u : crc);
}

TEST_P(ArchiveCreatorVersions, AnOutputThatFailsHalfwayFailsTheFinish) {
    platform::SeedRandom15(5);  // the same gap each time
    const Bytes whole = WriteArchive(GetParam(), {{"b.dat", RandomBytes(5000, 1)}});
    // The rooms stop the output at several depths, down to a single byte missing at the end.
    // Finish must report each of them, however much was already written.
    for (std::uint32_t room : {0u, 20u, 40u, 200u, static_cast<std::uint32_t>(whole.size() - 1)}) {
        // Without the same seed a 1.20 archive could draw a shorter gap and fit into size - 1
        // bytes, and the last case would then succeed.
        platform::SeedRandom15(5);
        auto output = ref_ptr<ShortWriteStream>::New(room);
        ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(GetParam());
        ASSERT_EQ(creator->Begin(output.Get(), nullptr, 0), S_OK);
        const Bytes plain = RandomBytes(5000, 1);
        creator->AddMemory("b.dat", plain.data(), 5000, 0);
        EXPECT_EQ(creator->Finish(nullptr), E_FAIL) << room;
    }
}

TEST_P(ArchiveCreatorVersions, AWorkStreamThatTakesTooLittleFailsTheMember) {
    auto output = ref_ptr<KLibMemStream>::New();
    // The work stream has room for 100 bytes: the first member takes 50, and the 500 of the second
    // no longer fit.
    auto work = ref_ptr<ShortWriteStream>::New(100);
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(GetParam());
    ASSERT_EQ(creator->Begin(output.Get(), work.Get(), 0), S_OK);
    const Bytes plain = RandomBytes(500, 1);
    EXPECT_EQ(creator->AddMemory("small.dat", plain.data(), 50, 0), S_OK);
    EXPECT_EQ(creator->AddMemory("big.dat", plain.data(), 500, 0), E_FAIL);
    // A member that failed gets no entry and does not spoil the archive, so the one added before
    // it still reads back.
    EXPECT_EQ(creator->Finish(nullptr), S_OK);
    const Written written(StreamBytes(output.Get()));
    EXPECT_EQ(written.archive->Header().entryCount, 1u);
    EXPECT_EQ(ReadRest(OpenMemberOf(written.archive.Get(), "small.dat").Get()),
              Bytes(plain.begin(), plain.begin() + 50));
}

// A work stream that is no memory stream is read through a buffer for its
// CRC; without that buffer no archive with a CRC is written.
TEST_P(ArchiveCreatorVersions, ACrcThatCannotBeComputedFailsTheFinish) {
    for (const BufferFailure failure : {BufferFailure::kNoInterfaceMng, BufferFailure::kNoMemory}) {
        SCOPED_TRACE(BufferFailureName(failure));
        auto output = ref_ptr<KLibMemStream>::New();
        auto work = ref_ptr<ForwardingStream>::New();
        ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(GetParam());
        ASSERT_EQ(creator->Begin(output.Get(), work.Get(), 0), S_OK);
        const Bytes plain = RandomBytes(5000, 1);
        ASSERT_EQ(creator->AddMemory("b.dat", plain.data(), 5000, 0), S_OK);
        // Set up only after AddMemory, so that the buffer is missing for Finish alone and the
        // member itself is known to be in.
        const FailingBuffers failing(failure);
        // Version 1.00 stores no checksum and so needs no buffer to finish.
        EXPECT_EQ(creator->Finish(nullptr), GetParam() == kArchiveVersion100 ? S_OK : E_FAIL);
    }
}

INSTANTIATE_TEST_SUITE_P(AllVersions, ArchiveCreatorVersions,
                         ::testing::Values(kArchiveVersion100, kArchiveVersion110, kArchiveVersion120),
                         [](const ::testing::TestParamInfo<std::int32_t>& info) {
                             // The suffix becomes part of the test's name, which must be unique
                             // and made of letters, digits and underscores.
                             return "v" + std::to_string(info.param);
                         });

// ---------------------------------------------------------------- the 1.20 gap

TEST(ArchiveCreator120, TheGeneratorIsTheFifteenBitOne) {
    // The gap is drawn from this generator, so the exact sequence matters: another generator would
    // give other gaps for the same seed.
    platform::SeedRandom15(1);
    EXPECT_EQ(platform::Random15(), 41);
    EXPECT_EQ(platform::Random15(), 18467);
    EXPECT_EQ(platform::Random15(), 6334);
}

Bytes GapOf(const Written& written) {
    // The gap follows the fixed 1.20 header directly, ahead of the index.
    const auto start = written.bytes.begin() + kArchiveHeaderSize120;
    return Bytes(start, start + written.archive->Header().gapLength);
}

TEST(ArchiveCreator120, TheGapFollowsTheSeed) {
    const Bytes data = RandomBytes(3000, 6);
    for (std::uint32_t seed : {1u, 2u, 12345u, 99999u}) {
        platform::SeedRandom15(seed);
        const Written first(WriteArchive(kArchiveVersion120, {{"q.dat", data}}));
        // The first write has used up numbers, so the seed is set again. Only the gaps are
        // compared afterwards, because the time stamps in the two headers may differ.
        platform::SeedRandom15(seed);
        const Written again(WriteArchive(kArchiveVersion120, {{"q.dat", data}}));
        const std::uint32_t gap = first.archive->Header().gapLength;
        // Both ends are included, which leaves 60 possible lengths.
        EXPECT_GE(gap, 120u);
        EXPECT_LE(gap, 179u);
        EXPECT_EQ(GapOf(again), GapOf(first));
        EXPECT_EQ(ReadRest(OpenMemberOf(first.archive.Get(), "q.dat").Get()), data);
        EXPECT_EQ(first.archive->Verify(nullptr), 0);
    }
}

TEST(ArchiveCreator120, ASmallDataAreaGivesAGapOfZeros) {
    const Written written(WriteArchive(kArchiveVersion120, {{"tiny.dat", RandomBytes(100, 5)}}));
    // The length is still taken from the header, and only the content is fixed to zeros.
    EXPECT_EQ(GapOf(written), Bytes(written.archive->Header().gapLength, 0));
}

TEST(ArchiveCreator120, AnEmptyArchiveOpens) {
    const Written written(WriteArchive(kArchiveVersion120, {}));
    EXPECT_EQ(written.archive->Header().entryCount, 0u);
    // The checksum over no bytes is 0, so an empty data area verifies as matching.
    EXPECT_EQ(written.archive->Verify(nullptr), 0);
}

}  // namespace

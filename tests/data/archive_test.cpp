/*
 * Tests the reader from name hash to member stream. Open checks the header and index and remembers
 * the stream's position as the archive's base, OpenMember finds an entry by hash and checks it,
 * and the stream it returns delivers the member's plain bytes. Archives come from the creator
 * where they should be sound, and from HandArchive where a single field has to be wrong. Verify is
 * tested by its result codes: 0 for a match, 1 for a difference, negative values where no verdict
 * is possible. Repeatedly checked is that the reader puts the stream's position back and that a
 * failure changes nothing.
 */
#include "data/archive.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "data/archive_format.h"
#include "data/archive_stream.h"
#include "data/mem_stream.h"
#include "kernel/callback.h"
#include "kernel/ref_ptr.h"
#include "tests/data/archive_test_support.h"
#include "tests/data/failing_buffers.h"
#include "tests/data/forwarding_stream.h"
#include "tests/data/test_bytes.h"

namespace archive_test {

// ---------------------------------------------------------------- name hash

struct HashCase {
    std::string name;
    std::uint32_t addend;
    std::uint64_t hash;
};

TEST(ArchiveNameHash, KnownValues) {
    // The hash is multiplied by 104729 before the next normalised byte is added: "ab" gives 0x41 *
    // 104729 + 0x42 = 6807451 = 0x67DF9B. Bytes from 0x80 up count as negative, so 0x82 0xA0 gives
    // -126 * 104729 - 96 = -13195950, which is 0xFFFFFFFFFF36A552. An empty name gives 0 whatever
    // the addend.
    const HashCase cases[] = {
        {"ab", 0, 0x67DF9B},
        {"AB", 0, 0x67DF9B},
        {"A", 5, 0x46},
        {"\x82\xA0", 0, 0xFFFFFFFFFF36A552},  // bytes sign-extended
        {"pic/a.png", 0, 0x66B9865C03A0DF9F},
        {"", 0, 0},
        {"", 77, 0},
    };
    for (const HashCase& c : cases) EXPECT_EQ(ArchiveNameHash(c.name, c.addend), c.hash) << c.name;
}

TEST(ArchiveNameHash, EntryWordsAndBucketKeyHoldAllBits) {
    const std::uint64_t hash = ArchiveNameHash("ab", 0);
    EXPECT_EQ(BucketKey(hash), 0xDF9B);
    EXPECT_EQ(HashMiddle(hash), 0x67u);
    EXPECT_EQ(HashHigh(hash), 0u);
    const std::uint64_t picture = 0x66B9865C03A0DF9F;
    const ArchiveIndexEntry entry{HashMiddle(picture), HashHigh(picture), 0, 0, 0, 0};
    // The bucket holds the low 16 bits and the entry the other 48, so together they must restore
    // the hash without loss.
    EXPECT_EQ(FullHash(BucketKey(picture), entry), picture);
}

struct NormalCase {
    std::string name;
    std::string normalised;
};

TEST(ArchiveNameHash, Normalisation) {
    // A Shift-JIS lead byte takes the next byte with it unchanged. In 0x95 0x5C "a" the 0x5C
    // belongs to the character and must not become a "/", while the "a" after it is upper-cased as
    // usual.
    const NormalCase cases[] = {
        {"pic/a.png", "PIC/A.PNG"},
        {"a\\b", "A/B"},
        {"a//b", "A//B"},         // no separators collapsed
        {"/a/", "/A/"},           // nor trimmed
        {"\x95\x5C" "a", "\x95\x5C" "A"},  // 0x5C as a trail byte stays
        {"\x82" "a", "\x82" "a"},  // a trail byte is never upper-cased
        {"x\x82", "X\x82"},       // a lead byte at the end stands alone
    };
    for (const NormalCase& c : cases) EXPECT_EQ(NormalizeArchiveName(c.name), c.normalised) << c.name;
    // As doubled separators are kept, "a//b" and "a/b" are different members.
    EXPECT_NE(ArchiveNameHash("a//b", 0), ArchiveNameHash("a/b", 0));
    EXPECT_EQ(ArchiveNameHash("a\\b", 0), ArchiveNameHash("A/B", 0));
}

// ---------------------------------------------------------------- reading

std::vector<ArchiveMember> SampleMembers() {
    // The mix reaches the different ways of reading: random pictures longer and shorter than their
    // head, text that is deflated, empty members of both kinds, a name with a 0x5C trail byte, and
    // a head set by mode. The seeds are fixed, so a second call gives the same members again.
    return {
        {"pic/a.png", RandomBytes(30000, 1)},
        {"pic/small.png", RandomBytes(3000, 2)},
        {"script/readme.txt", BytesOf(std::string(5000, 'x') + "end")},
        {"table.csv", BytesOf("a,b\r\n1,2.5\r\n")},
        {"sound/se.dat", RandomBytes(777, 3)},
        {"empty.txt", {}},
        {"empty.dat", {}},
        {"\x89\xE6\x91\x9C/\x95\x5C.bin", RandomBytes(64, 4)},  // Shift-JIS, a trail byte 0x5C
        {"head.bin", RandomBytes(5000, 5), kArchiveModeHead1024},
    };
}

class ArchiveVersions : public ::testing::TestWithParam<std::int32_t> {
protected:
    // Opens the archive with filler bytes in front of it when "at" is not 0. The stream stays in
    // the fixture so that a test can look at its position, and Open must have put that back to the
    // archive's start. The checks are not fatal, because a fatal one needs a function returning
    // void.
    ref_ptr<KLibArchive> OpenBytes(const Bytes& bytes, std::uint32_t at = 0) {
        Bytes placed(at, 0xEE);
        placed.insert(placed.end(), bytes.begin(), bytes.end());  // the data area runs to the end
        stream = MemoryWith(at == 0 ? bytes : placed);
        stream->Seek(at);
        auto archive = ref_ptr<KLibArchive>::New();
        EXPECT_EQ(archive->Open(stream.Get()), S_OK);
        EXPECT_EQ(stream->Tell(), at);
        return archive;
    }
    ref_ptr<KLibMemStream> stream;
};

TEST_P(ArchiveVersions, EveryMemberReadsBack) {
    const std::vector<ArchiveMember> members = SampleMembers();
    ref_ptr<KLibArchive> archive = OpenBytes(WriteArchive(GetParam(), members));
    EXPECT_EQ(archive->GetVersion(), GetParam());
    EXPECT_EQ(archive->Header().entryCount, members.size());
    for (const ArchiveMember& member : members) {
        ref_ptr<IKStream> opened = OpenMemberOf(archive.Get(), member.name);
        ASSERT_TRUE(opened) << member.name;
        EXPECT_EQ(opened->Tell(), 0u);
        // The size is that of the original bytes, also for a deflated member whose stored size
        // differs.
        EXPECT_EQ(opened->GetSize(), member.bytes.size());
        EXPECT_EQ(ReadRest(opened.Get()), member.bytes) << member.name;
    }
}

// A member's enciphered head is deciphered as far as it is read: reads that
// start or end inside a block, skip ahead, go back, or read past the head
// give the member's own bytes wherever they fall.
TEST_P(ArchiveVersions, MembersReadInPiecesAndOutOfOrderGiveTheirOwnBytes) {
    ref_ptr<KLibArchive> archive = OpenBytes(WriteArchive(GetParam(), SampleMembers()));
    // Blocks are 8 bytes long: {0, 3} ends inside the first, {3, 9} runs on into the second, and
    // {5, 1} goes back after the jump to 2000. {1020, 10} crosses the 1024 head of head.bin, and
    // {4096, 9000} ends at 13096, past the 10240 head of pic/a.png. {12, 2990} asks for two bytes
    // more than pic/small.png has, and {0, 40000} asks for more than the largest member.
    const struct {
        std::uint32_t position;
        std::uint32_t count;
    } reads[] = {
        {0, 3}, {3, 9}, {2000, 13}, {5, 1}, {1020, 10}, {12, 2990}, {4096, 9000}, {0, 40000},
    };
    std::size_t stored = 0;
    for (const ArchiveMember& member : SampleMembers()) {
        ref_ptr<IKStream> opened = OpenMemberOf(archive.Get(), member.name);
        ASSERT_TRUE(opened) << member.name;
        // Only stored members read from the archive in place.
        if (!dynamic_cast<KLibArchiveStream*>(opened.Get())) continue;
        ++stored;
        for (const auto& read : reads) {
            // Seek stops at the member's end, so the expected range is clamped the same way: in
            // the 777 bytes of sound/se.dat a read at 4096 starts at 777 and gives nothing.
            const std::size_t from = std::min<std::size_t>(read.position, member.bytes.size());
            const std::size_t to = std::min<std::size_t>(from + read.count, member.bytes.size());
            Bytes got(read.count, 0);
            ASSERT_EQ(opened->Seek(read.position), from) << member.name;
            ASSERT_EQ(opened->Read(got.data(), read.count), to - from) << member.name << " @" << read.position;
            got.resize(to - from);
            EXPECT_EQ(got, Bytes(member.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                 member.bytes.begin() + static_cast<std::ptrdiff_t>(to)))
                << member.name << " @" << read.position;
        }
    }
    // Guards the skip above: if no member were stored any more, the loop would pass without
    // checking a single read.
    EXPECT_GE(stored, 3u);
}

TEST_P(ArchiveVersions, NamesMatchWithoutCaseAndSeparatorDirection) {
    ref_ptr<KLibArchive> archive = OpenBytes(WriteArchive(GetParam(), SampleMembers()));
    EXPECT_EQ(ReadRest(OpenMemberOf(archive.Get(), "PIC\\SMALL.PNG").Get()), RandomBytes(3000, 2));
    EXPECT_TRUE(OpenMemberOf(archive.Get(), "Script\\ReadMe.TXT"));
    // The doubled separator makes another name, although case and slash direction do not matter.
    EXPECT_FALSE(OpenMemberOf(archive.Get(), "pic//small.png"));
    EXPECT_FALSE(OpenMemberOf(archive.Get(), "pic/missing.png"));
    EXPECT_FALSE(OpenMemberOf(archive.Get(), ""));
}

TEST_P(ArchiveVersions, AnArchiveInsideALargerStreamReadsFromItsBase) {
    const std::vector<ArchiveMember> members = SampleMembers();
    ref_ptr<KLibArchive> archive = OpenBytes(WriteArchive(GetParam(), members), 1000);
    for (const ArchiveMember& member : members)
        EXPECT_EQ(ReadRest(OpenMemberOf(archive.Get(), member.name).Get()), member.bytes) << member.name;
    // Version 1.00 has no checksum to compare, which Verify reports as -1. For the others a match
    // shows that the data area is also found from the base.
    EXPECT_EQ(archive->Verify(nullptr), GetParam() == kArchiveVersion100 ? -1 : 0);
}

TEST_P(ArchiveVersions, AddendChangesEveryHashYetMembersAreFound) {
    const std::vector<ArchiveMember> members = SampleMembers();
    ref_ptr<KLibArchive> archive = OpenBytes(WriteArchive(GetParam(), members, 0xDEADBEEF));
    // The reader needs no hint from the caller: it takes the addend from the header and hashes the
    // names it looks up with it.
    EXPECT_EQ(archive->Header().hashAddend, 0xDEADBEEFu);
    for (const ArchiveMember& member : members)
        EXPECT_EQ(ReadRest(OpenMemberOf(archive.Get(), member.name).Get()), member.bytes) << member.name;
}

TEST_P(ArchiveVersions, GetTimeStampOnlyForVersion100) {
    const Bytes bytes = WriteArchive(GetParam(), SampleMembers());
    ref_ptr<KLibArchive> archive = OpenBytes(bytes);
    stream->Seek(0);
    std::uint64_t stamp = 0;
    const bool found = archive->GetTimeStamp(stream.Get(), &stamp);
    EXPECT_EQ(found, GetParam() == kArchiveVersion100);
    // Where the call returns false the variable keeps the 0 it was given, although the header does
    // carry a time stamp, as the next check shows.
    EXPECT_EQ(stamp, found ? archive->Header().timeStamp : 0u);
    EXPECT_NE(archive->Header().timeStamp, 0u);
    EXPECT_EQ(stream->Tell(), 0u);
}

INSTANTIATE_TEST_SUITE_P(AllVersions, ArchiveVersions,
                         ::testing::Values(kArchiveVersion100, kArchiveVersion110, kArchiveVersion120),
                         [](const ::testing::TestParamInfo<std::int32_t>& info) {
                             return "v" + std::to_string(info.param);
                         });

// ---------------------------------------------------------------- verify

class ProgressRecorder {
public:
    bool Step(std::uint32_t done, std::uint32_t total) {
        calls.emplace_back(done, total);
        // Returns false from the call that reaches stopAfter: with 2, the first call gives 1 < 2
        // and goes on, the second gives 2 < 2 and stops. The default does not stop in practice.
        return calls.size() < stopAfter;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
    std::size_t stopAfter = SIZE_MAX;
};

TEST(ArchiveVerify, ResultCodes) {
    auto notOpen = ref_ptr<KLibArchive>::New();
    // -2 means that there is no open archive to check.
    EXPECT_EQ(notOpen->Verify(nullptr), -2);

    // The member is stored, so the data area is exactly 3 MiB, which the number of progress calls
    // and the total below depend on.
    const std::vector<ArchiveMember> members{{"big.dat", RandomBytes(3 << 20, 9), kArchiveModeHead10240}};
    Bytes bytes = WriteArchive(kArchiveVersion110, members);
    auto stream = MemoryWith(bytes);
    auto archive = ref_ptr<KLibArchive>::New();
    ASSERT_EQ(archive->Open(stream.Get()), S_OK);

    ProgressRecorder recorder;
    auto progress = MakeCallback(&recorder, &ProgressRecorder::Step);
    // An arbitrary position, to show that Verify puts it back both after a full run and after a
    // stopped one.
    stream->Seek(17);
    EXPECT_EQ(archive->Verify(progress.Get()), 0);
    ASSERT_EQ(recorder.calls.size(), 3u);  // one call per mebibyte read
    EXPECT_EQ(recorder.calls.back().first, recorder.calls.back().second);
    EXPECT_EQ(recorder.calls.back().second, 3u << 20);
    EXPECT_EQ(stream->Tell(), 17u);

    recorder.calls.clear();
    recorder.stopAfter = 2;
    // -3 tells a run stopped by the callback from a difference in the data.
    EXPECT_EQ(archive->Verify(progress.Get()), -3);
    EXPECT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(stream->Tell(), 17u);

    // The last byte lies in the data area, so the archive still opens and a single changed bit
    // shows only in the checksum.
    bytes.back() ^= 1;
    auto damaged = MemoryWith(bytes);
    ASSERT_EQ(archive->Open(damaged.Get()), S_OK);
    EXPECT_EQ(archive->Verify(nullptr), 1);
}

// A check that cannot read the data (no buffer for it) neither matches nor
// differs: it fails.
class ArchiveVerifyBufferFailure : public ::testing::TestWithParam<BufferFailure> {};

TEST_P(ArchiveVerifyBufferFailure, VerifyFails) {
    const Bytes bytes = WriteArchive(kArchiveVersion110, {{"m.dat", RandomBytes(200000, 3)}});
    // This stream is not a memory stream, so Verify has to read it through a buffer, which is what
    // is made to fail below.
    auto stream = ref_ptr<ForwardingStream>::New(bytes);
    auto archive = ref_ptr<KLibArchive>::New();
    ASSERT_EQ(archive->Open(stream.Get()), S_OK);
    // A run with working buffers first, so that the later failure can come only from the missing
    // buffer.
    ASSERT_EQ(archive->Verify(nullptr), 0);
    stream->Seek(17);
    const FailingBuffers failing(GetParam());
    EXPECT_EQ(archive->Verify(nullptr), kArchiveVerifyFailed);
    EXPECT_EQ(stream->Tell(), 17u);
}

INSTANTIATE_TEST_SUITE_P(Failures, ArchiveVerifyBufferFailure,
                         ::testing::Values(BufferFailure::kNoInterfaceMng, BufferFailure::kNoMemory),
                         [](const auto& info) { return BufferFailureName(info.param); });

// ---------------------------------------------------------------- refused archives

struct DamageCase {
    const char* what;
    // Runs before the final Build. A change to a bucket is simply written out, while a header
    // field has to be changed after a first Build, with keepCounts set so that the second one
    // leaves it alone.
    void (*damage)(HandArchive& archive);
};

// The order matters to the damage cases: "two.txt" is entry 1, is deflated, and lies last in the
// data area. With two entries the valid indexes are 0 and 1, so a bucket starting at 2 already
// points past the table.
HandArchive SoundHandArchive() {
    HandArchive archive;
    archive.AddMember("one.bin", RandomBytes(100, 1));
    archive.AddMember("two.txt", BytesOf("two"), true);
    return archive;
}

TEST(ArchiveOpen, RefusesDamagedHeadersAndIndexes) {
    const DamageCase cases[] = {
        {"version 1.30",
         [](HandArchive& a) {
             a.Build();
             a.keepCounts = true;
             std::memcpy(a.header.signature, "KArc1.30", 8);
         }},
        {"padding not zero",
         [](HandArchive& a) {
             a.Build();
             a.keepCounts = true;
             a.header.signature[11] = 1;
         }},
        {"bucket past the entry table", [](HandArchive& a) { a.buckets[1].first = 2; }},
        {"bucket count past the entry table", [](HandArchive& a) { a.buckets[0].count = 3; }},
        {"index length beyond the file",
         [](HandArchive& a) {
             a.Build();
             a.keepCounts = true;
             a.header.indexLength += 10000;
         }},
        {"more entries than the index holds",
         [](HandArchive& a) {
             a.Build();
             a.keepCounts = true;
             a.header.entryCount += 1;
         }},
        {"entries beyond the reader's limit",
         [](HandArchive& a) {
             a.Build();
             a.keepCounts = true;
             a.header.entryCount = kLargestArchiveEntryCount + 1;
         }},
        {"raw index beyond deflate's ratio",
         [](HandArchive& a) {
             a.Build();
             a.keepCounts = true;
             // So many buckets would need a raw index of several gigabytes, while deflate expands
             // its input by at most about 1032 times and the stored index is tiny.
             a.header.bucketCount = 0xFFFFFFFF;
         }},
        {"gap beyond the file",
         [](HandArchive& a) {
             // The version is set before Build, since the gap belongs to the 1.20 header.
             a.version = kArchiveVersion120;
             a.Build();
             a.keepCounts = true;
             a.header.gapLength = 0x7FFFFFF0;
         }},
    };
    for (const DamageCase& c : cases) {
        HandArchive hand = SoundHandArchive();
        c.damage(hand);
        // A start other than 0 shows that a refused Open returns to the archive's start and not to
        // the stream's.
        Bytes bytes(5, 0);  // the archive starts at 5
        const Bytes archiveBytes = hand.Build();
        bytes.insert(bytes.end(), archiveBytes.begin(), archiveBytes.end());
        auto stream = MemoryWith(bytes);
        stream->Seek(5);
        auto archive = ref_ptr<KLibArchive>::New();
        EXPECT_EQ(archive->Open(stream.Get()), E_FAIL) << c.what;
        EXPECT_EQ(stream->Tell(), 5u) << c.what;
        // -1 is the version of a reader with nothing open, so a refused archive leaves no part of
        // itself behind.
        EXPECT_EQ(archive->GetVersion(), -1) << c.what;
    }
}

TEST(ArchiveOpen, AFailedOpenLeavesTheOpenArchiveAsItWas) {
    HandArchive hand = SoundHandArchive();
    auto good = MemoryWith(hand.Build());
    auto archive = ref_ptr<KLibArchive>::New();
    ASSERT_EQ(archive->Open(good.Get()), S_OK);
    // Begins like an archive but with an unknown version, so it is refused from the header on.
    auto bad = MemoryWith(BytesOf("KArc1.99 and nothing else, really nothing"));
    EXPECT_EQ(archive->Open(bad.Get()), E_FAIL);
    EXPECT_EQ(archive->GetVersion(), kArchiveVersion110);
    // Reading a member needs the former index and the former stream, so both must have survived
    // the failed Open.
    EXPECT_EQ(ReadRest(OpenMemberOf(archive.Get(), "one.bin").Get()), RandomBytes(100, 1));
}

// A cut that leaves the index whole opens; the archive then tells that a
// member lies beyond its end before any member is asked for.
TEST(ArchiveOpen, EveryTruncationIsRefusedOrReadsSafely) {
    for (std::int32_t version : {kArchiveVersion100, kArchiveVersion110, kArchiveVersion120}) {
        const std::vector<ArchiveMember> members{{"a.png", RandomBytes(300, 1)}, {"b.txt", BytesOf("bbbbbbbbbb")}};
        const Bytes whole = WriteArchive(version, members);
        auto full = ref_ptr<KLibArchive>::New();
        auto fullStream = MemoryWith(whole);
        ASSERT_EQ(full->Open(fullStream.Get()), S_OK);
        const std::uint32_t dataStart = full->DataStart();
        for (std::size_t size = 0; size < whole.size(); ++size) {
            auto stream = MemoryWith(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
            auto archive = ref_ptr<KLibArchive>::New();
            const HRESULT opened = archive->Open(stream.Get());
            // Header, gap and index must be there in full and nothing more is asked, so Open
            // starts to succeed at exactly dataStart bytes.
            EXPECT_EQ(opened == S_OK, size >= dataStart) << version << " " << size;
            if (opened != S_OK) continue;
            // Members cut short are refused; the rest read whole. The
            // archive says it holds every member whole exactly when each reads.
            bool everyMemberReads = true;
            for (const ArchiveMember& member : members) {
                ref_ptr<IKStream> read = OpenMemberOf(archive.Get(), member.name);
                if (read) {
                    // A member that opens has to be complete: a cut must show as a refusal and not
                    // as fewer bytes.
                    EXPECT_EQ(ReadRest(read.Get()), member.bytes);
                }
                everyMemberReads = everyMemberReads && read;
            }
            EXPECT_EQ(archive->EveryMemberInside(), everyMemberReads) << version << " " << size;
        }
        EXPECT_TRUE(full->EveryMemberInside());
        // A reader that has not opened anything does not claim to hold its members.
        EXPECT_FALSE(ref_ptr<KLibArchive>::New()->EveryMemberInside());
    }
}

TEST(ArchiveOpenMember, RefusesDamagedEntries) {
    struct EntryCase {
        const char* what;
        void (*damage)(ArchiveIndexEntry& entry);
    };
    // The entry is that of "two.txt", the last in the data area, so one byte more of stored size
    // already passes the end. A huge offset must not slip through by wrapping round 32 bits when
    // the size is added. The last case passes the ratio check and fails only on inflating, as the
    // data gives 3 bytes and the entry says 4.
    const EntryCase cases[] = {
        {"kind 7", [](ArchiveIndexEntry& e) { e.kind = 7; }},
        {"offset past the data area", [](ArchiveIndexEntry& e) { e.offset += 1000; }},
        {"size past the data area", [](ArchiveIndexEntry& e) { e.storedSize += 1; }},
        {"offset and size wrapping", [](ArchiveIndexEntry& e) { e.offset = 0xFFFFFFF0; }},
        {"inflated size beyond 1032 times", [](ArchiveIndexEntry& e) { e.length = e.storedSize * 1032 + 1; }},
        {"inflated size not the real one", [](ArchiveIndexEntry& e) { e.length += 1; }},
    };
    for (const EntryCase& c : cases) {
        HandArchive hand = SoundHandArchive();
        c.damage(hand.entries[1]);
        auto stream = MemoryWith(hand.Build());
        stream->Seek(0);
        auto archive = ref_ptr<KLibArchive>::New();
        // Open succeeds although an entry is bad, because entries are checked when their member is
        // asked for. That keeps the sound members usable.
        ASSERT_EQ(archive->Open(stream.Get()), S_OK) << c.what;
        IKStream* raw = nullptr;
        // On failure the out pointer stays null, so the caller has nothing to release.
        EXPECT_EQ(archive->OpenMember("two.txt", &raw), E_FAIL) << c.what;
        EXPECT_EQ(raw, nullptr);
        EXPECT_EQ(stream->Tell(), 0u) << c.what;
        EXPECT_TRUE(OpenMemberOf(archive.Get(), "one.bin")) << c.what;  // the sound entry still opens
    }
}

TEST(ArchiveOpenMember, FailsBeforeOpen) {
    auto archive = ref_ptr<KLibArchive>::New();
    IKStream* raw = nullptr;
    EXPECT_EQ(archive->OpenMember("a.txt", &raw), E_FAIL);
    EXPECT_EQ(archive->GetVersion(), -1);
    IKCDBNode* node = nullptr;
    EXPECT_EQ(archive->QueryInfoNode(&node), E_FAIL);
}

TEST(ArchiveOpenMember, AStoredMemberWhoseHeadIsCutShortFails) {
    const std::vector<ArchiveMember> members{{"last.dat", RandomBytes(4000, 3)}};
    const Bytes bytes = WriteArchive(kArchiveVersion110, members);
    // The stream holds the whole archive but stops delivering 10 bytes before the end. A .dat
    // member's head is as long as the member, so these bytes belong to the head, and opening fails
    // instead of returning a shorter member.
    auto stream = ref_ptr<ShortReadStream>::New(static_cast<std::uint32_t>(bytes.size() - 10));
    stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream->Seek(0);
    auto archive = ref_ptr<KLibArchive>::New();
    ASSERT_EQ(archive->Open(stream.Get()), S_OK);
    EXPECT_FALSE(OpenMemberOf(archive.Get(), "last.dat"));
}

TEST(ArchiveOpenMember, ABucketOfThreeHundredEntriesFindsEveryMember) {
    // Names whose hashes share their low 16 bits: for a prefix of hash H,
    // the last byte c gives H * 104729 + c, so c is chosen to hit the key.
    constexpr std::uint16_t kKey = 0x1234;
    std::vector<ArchiveMember> members;
    for (std::uint32_t i = 0; members.size() < 300; ++i) {
        const std::string prefix = "m" + std::to_string(i);
        const std::uint64_t base = HashArchiveName(NormalizeArchiveName(prefix), 0) * 104729;
        // The difference is taken modulo 65536 and read as signed. If base ends in 0x11F0, c is
        // 0x1234 - 0x11F0 = 0x44, the letter D, and the name is usable.
        const auto c = static_cast<std::int16_t>(static_cast<std::uint16_t>(kKey - base));
        // c must fit into one signed byte and come through normalisation unchanged, which rules
        // out the backslash and lower-case letters. Of 65536 differences 228 pass, so many
        // prefixes are tried for each name found.
        if (c < -128 || c > 127 || c == 0 || c == '\\' || (c >= 'a' && c <= 'z')) continue;
        std::string name = prefix + static_cast<char>(c);
        ASSERT_EQ(BucketKey(ArchiveNameHash(name, 0)), kKey);
        members.push_back({name, BytesOf(name), kArchiveModeDeflate});
    }
    auto stream = MemoryWith(WriteArchive(kArchiveVersion110, members));
    auto archive = ref_ptr<KLibArchive>::New();
    ASSERT_EQ(archive->Open(stream.Get()), S_OK);
    ASSERT_EQ(archive->BucketRecords().size(), 1u);
    // 300 is more than 8 bits can hold, so a count narrowed to one byte anywhere would show up
    // here.
    EXPECT_EQ(archive->BucketRecords()[0].count, 300);
    for (const ArchiveMember& member : members)
        EXPECT_EQ(ReadRest(OpenMemberOf(archive.Get(), member.name).Get()), member.bytes);
}

TEST(ArchiveOpen, TheInformationNodeIsEmpty) {
    auto stream = MemoryWith(SoundHandArchive().Build());
    auto archive = ref_ptr<KLibArchive>::New();
    ASSERT_EQ(archive->Open(stream.Get()), S_OK);
    IKCDBNode* node = nullptr;
    ASSERT_EQ(archive->QueryInfoNode(&node), S_OK);
    EXPECT_EQ(node->GetNodeCount() + node->GetDataCount(), 0u);
    // QueryInfoNode hands over a reference that the caller has to release.
    node->Release();
}

// ---------------------------------------------------------------- member streams

class MemberStream : public ::testing::Test {
protected:
    void SetUp() override {
        // The first 1024 of the 3000 bytes are enciphered and the other 1976 are plain, so the
        // tests can place reads in either part or across the border.
        stream = MemoryWith(WriteArchive(kArchiveVersion110, {{"m.bin", plain, kArchiveModeHead1024}}));
        archive = ref_ptr<KLibArchive>::New();
        ASSERT_EQ(archive->Open(stream.Get()), S_OK);
        member = OpenMemberOf(archive.Get(), "m.bin");
        ASSERT_TRUE(member);
    }
    Bytes Read(std::uint32_t n) {
        Bytes bytes(n);
        // Cuts the buffer to the count that Read returned, so a short read shows as a shorter
        // result and not as trailing zeros.
        bytes.resize(member->Read(bytes.data(), n));
        return bytes;
    }
    // Clamps the end like a read does, so a test can ask for more than is left. The start must not
    // lie beyond the member's end.
    Bytes Plain(std::size_t from, std::size_t n) const {
        return Bytes(plain.begin() + static_cast<std::ptrdiff_t>(from),
                     plain.begin() + static_cast<std::ptrdiff_t>(std::min(from + n, plain.size())));
    }

    const Bytes plain = RandomBytes(3000, 7);
    ref_ptr<KLibMemStream> stream;
    ref_ptr<KLibArchive> archive;
    ref_ptr<IKStream> member;
};

TEST_F(MemberStream, AReadAcrossTheHeadGivesHeadThenFileBytes) {
    member->Seek(1000);
    // 24 bytes come from the deciphered head and 76 straight from the archive, in one read.
    EXPECT_EQ(Read(100), Plain(1000, 100));
    EXPECT_EQ(member->Tell(), 1100u);
    // Asks for 5000 with 1900 left: the read delivers those and stops at the end.
    EXPECT_EQ(Read(5000), Plain(1100, 5000));
    EXPECT_EQ(member->Tell(), 3000u);
    EXPECT_EQ(Read(10), Bytes());
}

TEST_F(MemberStream, SeekClampsAndWriteStoresNothing) {
    EXPECT_EQ(member->Seek(5000), 3000u);
    EXPECT_EQ(member->Tell(), 3000u);
    EXPECT_EQ(member->Seek(12), 12u);
    EXPECT_EQ(member->Write(plain.data(), 10), 0u);
    EXPECT_EQ(member->GetSize(), 3000u);
}

TEST_F(MemberStream, OutlivesItsReaderAndInterleavesWithIt) {
    ref_ptr<IKStream> second = OpenMemberOf(archive.Get(), "m.bin");
    // The member streams must keep what they need themselves, as the reader is released here while
    // both are still in use.
    archive.Reset();
    member->Seek(2000);
    second->Seek(1500);
    EXPECT_EQ(Read(10), Plain(2000, 10));
    Bytes other(10);
    second->Read(other.data(), 10);
    EXPECT_EQ(other, Plain(1500, 10));
    // Both members read from the same archive stream, so each has to place it anew for its own
    // read. The first goes on at 2010 although the second has moved the stream in between.
    EXPECT_EQ(Read(10), Plain(2010, 10));
}

TEST(ArchiveMemberStream, AShortArchiveAdvancesByWhatWasDelivered) {
    const Bytes plain = RandomBytes(5000, 8);
    const Bytes bytes = WriteArchive(kArchiveVersion110, {{"m.bin", plain, kArchiveModeHead1024}});
    // The member is last in the archive, so the missing 1000 bytes are its tail, outside the 1024
    // head. Opening therefore works, unlike when the cut falls into the head.
    auto stream = ref_ptr<ShortReadStream>::New(static_cast<std::uint32_t>(bytes.size() - 1000));
    stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream->Seek(0);
    auto archive = ref_ptr<KLibArchive>::New();
    ASSERT_EQ(archive->Open(stream.Get()), S_OK);
    ref_ptr<IKStream> member = OpenMemberOf(archive.Get(), "m.bin");
    ASSERT_TRUE(member);
    Bytes read(5000);
    EXPECT_EQ(member->Read(read.data(), 5000), 4000u);
    // The position moves by the 4000 bytes delivered and not by the 5000 asked for, so the caller
    // can tell where the data ended.
    EXPECT_EQ(member->Tell(), 4000u);
    read.resize(4000);
    EXPECT_EQ(read, Bytes(plain.begin(), plain.begin() + 4000));
}

// ---------------------------------------------------------------- null stream

TEST(ArchiveNullStream, CountsWithoutData) {
    auto stream = ref_ptr<KLibArchiveNullStream>::New();
    std::uint8_t byte = 0x5A;
    EXPECT_EQ(stream->Read(&byte, 1), 0u);
    // The data pointer is not used, so a null one is fine. Only size and position move, here both
    // to 100.
    EXPECT_EQ(stream->Write(nullptr, 100), 100u);
    EXPECT_EQ(stream->GetSize(), 100u);
    EXPECT_EQ(stream->Seek(90), 90u);
    // From 90 there are 10 counted bytes left, so 10 is returned although the caller's buffer has
    // one byte: nothing is copied into it.
    EXPECT_EQ(stream->Read(&byte, 50), 10u);
    EXPECT_EQ(byte, 0x5A);  // never written
    EXPECT_EQ(stream->Tell(), 100u);
    EXPECT_EQ(stream->Seek(500), 500u);  // unclamped
    EXPECT_EQ(stream->Read(&byte, 1), 0u);
    EXPECT_EQ(stream->Write(nullptr, 1), 1u);
    // The write at 500 extends the size to 501, so the range skipped by the seek counts as
    // written.
    EXPECT_EQ(stream->GetSize(), 501u);
}

TEST(ArchiveNullStream, RefusesAWriteThatWouldWrap) {
    auto stream = ref_ptr<KLibArchiveNullStream>::New();
    stream->Seek(std::numeric_limits<std::uint32_t>::max() - 10);
    // From 10 below the largest 32-bit value, 11 more would wrap the position to 0. The write is
    // refused whole, and the size stays 0 because seeking alone does not extend it.
    EXPECT_EQ(stream->Write(nullptr, 11), 0u);
    EXPECT_EQ(stream->Tell(), std::numeric_limits<std::uint32_t>::max() - 10);
    EXPECT_EQ(stream->GetSize(), 0u);
    // Ten bytes end exactly on the largest value, which is still allowed.
    EXPECT_EQ(stream->Write(nullptr, 10), 10u);
}

}  // namespace archive_test

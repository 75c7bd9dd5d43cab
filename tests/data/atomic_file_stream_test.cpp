#include "data/atomic_file_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "tests/data/temp_folder.h"
#include "tests/fixtures/process_ids.h"

namespace {

class AtomicFileStreamTest : public ::testing::Test {
protected:
    ~AtomicFileStreamTest() override {
        KLibAtomicFileStream::SetFaultsForTesting({});
        KLibAtomicFileStream::SetOpenFaultForTesting(false);
    }

    std::string Target() const { return folder.File("save.sav"); }
    // The temporaries in the folder, of any writer.
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(KLibAtomicFileStream::kTemporarySuffix)) names.push_back(name);
        }
        return names;
    }

    // Writes the bytes through a new stream and commits; the commit's answer.
    bool Replace(const std::vector<std::uint8_t>& bytes) {
        auto stream = ref_ptr<KLibAtomicFileStream>::New();
        if (!stream->Open(Target().c_str())) return false;
        stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return stream->Commit();
    }

    TempFolder folder;
    const std::vector<std::uint8_t> oldBytes = std::vector<std::uint8_t>(100, 0x11);
    const std::vector<std::uint8_t> newBytes = std::vector<std::uint8_t>(300, 0x22);
};

TEST_F(AtomicFileStreamTest, CommitReplacesTheFileAndLeavesNoTemporary) {
    TempFolder::WriteAll(Target(), oldBytes);
    auto stream = ref_ptr<KLibAtomicFileStream>::New();
    ASSERT_TRUE(stream->Open(Target().c_str()));
    EXPECT_EQ(stream->Write(newBytes.data(), 300), 300u);
    EXPECT_EQ(stream->Tell(), 300u);
    // Until the commit the old file is whole under its name.
    EXPECT_EQ(TempFolder::ReadAll(Target()), oldBytes);
    const std::string temporary = stream->GetTemporaryPath();
    EXPECT_EQ(temporary.rfind(Target() + ".", 0), 0u) << "beside the file: " << temporary;
    EXPECT_TRUE(std::filesystem::exists(temporary));
    EXPECT_TRUE(stream->Commit());
    EXPECT_EQ(TempFolder::ReadAll(Target()), newBytes);
    EXPECT_TRUE(Temporaries().empty());
    EXPECT_FALSE(stream->IsOpen());
}

TEST_F(AtomicFileStreamTest, ACommitOfANewFileNeverReplacesOne) {
    using Placement = KLibAtomicFileStream::Placement;
    struct Case {
        const char* name;
        bool existing;
        Placement placement;
    };
    const Case cases[] = {{"a free name", false, Placement::kPlaced}, {"a taken name", true, Placement::kNameTaken}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Target());
        if (c.existing) TempFolder::WriteAll(Target(), oldBytes);
        auto stream = ref_ptr<KLibAtomicFileStream>::New();
        ASSERT_TRUE(stream->Open(Target().c_str()));
        stream->Write(newBytes.data(), 300);
        EXPECT_EQ(stream->CommitNew(), c.placement);
        EXPECT_EQ(TempFolder::ReadAll(Target()), c.existing ? oldBytes : newBytes);
        EXPECT_TRUE(Temporaries().empty());
    }
}

TEST_F(AtomicFileStreamTest, AbortAndReleaseWithoutCommitKeepTheOldFile) {
    TempFolder::WriteAll(Target(), oldBytes);
    {
        auto stream = ref_ptr<KLibAtomicFileStream>::New();
        ASSERT_TRUE(stream->Open(Target().c_str()));
        stream->Write(newBytes.data(), 300);
    }
    EXPECT_EQ(TempFolder::ReadAll(Target()), oldBytes);
    EXPECT_TRUE(Temporaries().empty());

    auto stream = ref_ptr<KLibAtomicFileStream>::New();
    ASSERT_TRUE(stream->Open(Target().c_str()));
    stream->Write(newBytes.data(), 300);
    stream->Abort();
    EXPECT_FALSE(stream->Commit());
    EXPECT_EQ(TempFolder::ReadAll(Target()), oldBytes);
    EXPECT_TRUE(Temporaries().empty());
}

// Each fault of the file layer fails the commit, keeps the old file byte for
// byte, leaves no temporary, and the next replacement succeeds.
TEST_F(AtomicFileStreamTest, EveryFaultKeepsTheOldFile) {
    std::vector<KLibAtomicFileStream::Faults> faults;
    for (std::int64_t limit : {0, 1, 150, 299}) faults.push_back({limit, false, false, false});
    faults.push_back({-1, true, false, false});
    faults.push_back({-1, false, true, false});
    faults.push_back({-1, false, false, true});
    for (const auto& fault : faults) {
        TempFolder::WriteAll(Target(), oldBytes);
        KLibAtomicFileStream::SetFaultsForTesting(fault);
        EXPECT_FALSE(Replace(newBytes)) << fault.writeLimit;
        EXPECT_EQ(TempFolder::ReadAll(Target()), oldBytes) << fault.writeLimit;
        EXPECT_TRUE(Temporaries().empty()) << fault.writeLimit;
        KLibAtomicFileStream::SetFaultsForTesting({});
        EXPECT_TRUE(Replace(newBytes));
        EXPECT_EQ(TempFolder::ReadAll(Target()), newBytes);
    }
}

// Two writers of one path (two instances sharing a data home) interleave
// their writes: each commit puts exactly that writer's bytes in place, so a
// success is never reported for bytes that are not on disk.
TEST_F(AtomicFileStreamTest, TwoWritersOfOnePathEachCommitTheirOwnBytes) {
    const std::vector<std::uint8_t> first(200, 0xAA);
    const std::vector<std::uint8_t> second(700, 0xBB);
    struct Case {
        const char* name;
        bool firstCommitsFirst;
    };
    for (const Case& c : {Case{"first commits first", true}, Case{"second commits first", false}}) {
        SCOPED_TRACE(c.name);
        TempFolder::WriteAll(Target(), oldBytes);
        auto a = ref_ptr<KLibAtomicFileStream>::New();
        auto b = ref_ptr<KLibAtomicFileStream>::New();
        ASSERT_TRUE(a->Open(Target().c_str()));
        ASSERT_TRUE(b->Open(Target().c_str()));
        EXPECT_EQ(a->Write(first.data(), 100), 100u);
        EXPECT_EQ(b->Write(second.data(), 350), 350u);
        EXPECT_EQ(a->Write(first.data() + 100, 100), 100u);
        EXPECT_EQ(b->Write(second.data() + 350, 350), 350u);
        KLibAtomicFileStream& early = c.firstCommitsFirst ? *a : *b;
        KLibAtomicFileStream& late = c.firstCommitsFirst ? *b : *a;
        const auto& earlyBytes = c.firstCommitsFirst ? first : second;
        const auto& lateBytes = c.firstCommitsFirst ? second : first;
        ASSERT_TRUE(early.Commit());
        EXPECT_EQ(TempFolder::ReadAll(Target()), earlyBytes);
        ASSERT_TRUE(late.Commit());
        EXPECT_EQ(TempFolder::ReadAll(Target()), lateBytes);
        EXPECT_TRUE(Temporaries().empty());
    }

    // One writer giving up leaves the other's temporary and commit alone.
    auto a = ref_ptr<KLibAtomicFileStream>::New();
    auto b = ref_ptr<KLibAtomicFileStream>::New();
    ASSERT_TRUE(a->Open(Target().c_str()));
    ASSERT_TRUE(b->Open(Target().c_str()));
    b->Write(second.data(), 700);
    a->Write(first.data(), 200);
    a->Abort();
    ASSERT_TRUE(b->Commit());
    EXPECT_EQ(TempFolder::ReadAll(Target()), second);
}

// Whatever lies at a name a writer might pick (another writer's temporary,
// a folder, a link) is never removed, written or followed: the writer takes
// the next name.
TEST_F(AtomicFileStreamTest, NamesTakenByOthersAreLeftAlone) {
    auto probe = ref_ptr<KLibAtomicFileStream>::New();
    ASSERT_TRUE(probe->Open(Target().c_str()));
    const std::string probed = probe->GetTemporaryPath();
    probe->Abort();
    // The next names of this process, in the order a writer takes them.
    const std::string prefix = probed.substr(0, probed.rfind('-') + 1);
    const std::uint64_t count = std::stoull(probed.substr(prefix.size()));
    const auto name = [&](std::uint64_t n) { return prefix + std::to_string(n) + KLibAtomicFileStream::kTemporarySuffix; };
    const std::string elsewhere = folder.File("elsewhere");
    TempFolder::WriteAll(name(count + 1), std::vector<std::uint8_t>(5000, 0x33));
    std::filesystem::create_directory(name(count + 2));
    std::filesystem::create_symlink(elsewhere, name(count + 3));

    EXPECT_TRUE(Replace(newBytes));
    EXPECT_EQ(TempFolder::ReadAll(Target()), newBytes);
    EXPECT_EQ(TempFolder::ReadAll(name(count + 1)), std::vector<std::uint8_t>(5000, 0x33));
    EXPECT_TRUE(std::filesystem::is_directory(name(count + 2)));
    EXPECT_TRUE(std::filesystem::is_symlink(name(count + 3)));
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_FALSE(std::filesystem::exists(name(count + 4))) << "the commit took its temporary away";
}

// A temporary of the path whose writer is gone goes when the path is written
// next; one of a running process stays however old its last write (another
// instance writing) unless older than a day. Old names without a process id
// go when last written before the program started. Other files'
// temporaries and links stay.
TEST_F(AtomicFileStreamTest, AbandonedTemporariesOfThePathGoAtTheNextOpen) {
    const std::string running = process_ids::Text(process_ids::Running());
    const std::string ended = process_ids::Text(process_ids::Ended());
    struct Case {
        std::string name;
        std::chrono::hours age;
        bool gone;
    };
    const std::chrono::hours now{0};
    const std::chrono::hours hour{1};
    const std::chrono::hours days{48};
    const Case cases[] = {
        {"save.sav.tmp$", hour, true},
        {"save.sav." + ended + "-7.tmp$", now, true},
        {"save.sav." + running + "-1.tmp$", hour, false},
        {"save.sav." + running + "-2.tmp$", days, true},
        {"other.sav." + ended + "-8.tmp$", hour, false},
        {"save.sav.old", days, false},
    };
    for (const Case& c : cases) {
        TempFolder::WriteAll(folder.File(c.name), oldBytes);
        std::filesystem::last_write_time(folder.File(c.name), std::filesystem::file_time_type::clock::now() - c.age);
    }
    std::filesystem::create_symlink(folder.File("save.sav.old"), folder.File("save.sav.9-9.tmp$"));
    EXPECT_TRUE(Replace(newBytes));
    for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(folder.File(c.name)), !c.gone) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("save.sav.9-9.tmp$")));
}

// A folder that refuses the sync of its entries (a network or user-space
// file system) after the file was placed: the file is written, once, and the
// commit says so.
TEST_F(AtomicFileStreamTest, APlacedFileCountsAsWrittenWhenTheFolderRefusesItsSync) {
    KLibAtomicFileStream::Faults refused;
    refused.failFolderSync = true;
    KLibAtomicFileStream::SetFaultsForTesting(refused);
    TempFolder::WriteAll(Target(), oldBytes);
    EXPECT_TRUE(Replace(newBytes));
    EXPECT_EQ(TempFolder::ReadAll(Target()), newBytes);

    std::filesystem::remove(Target());
    auto stream = ref_ptr<KLibAtomicFileStream>::New();
    ASSERT_TRUE(stream->Open(Target().c_str()));
    stream->Write(newBytes.data(), 300);
    EXPECT_EQ(stream->CommitNew(), KLibAtomicFileStream::Placement::kPlaced);
    EXPECT_EQ(TempFolder::ReadAll(Target()), newBytes);
    EXPECT_TRUE(Temporaries().empty());
    EXPECT_TRUE(KLibAtomicFileStream::PlacedByThisProcess(Target()));
}

TEST_F(AtomicFileStreamTest, AnOpenFaultCreatesNothing) {
    TempFolder::WriteAll(Target(), oldBytes);
    KLibAtomicFileStream::SetOpenFaultForTesting(true);
    EXPECT_FALSE(Replace(newBytes));
    KLibAtomicFileStream::SetOpenFaultForTesting(false);
    EXPECT_EQ(TempFolder::ReadAll(Target()), oldBytes);
    EXPECT_TRUE(Temporaries().empty());
    EXPECT_TRUE(Replace(newBytes));
}

TEST_F(AtomicFileStreamTest, MissingFolderCreatesNothing) {
    auto stream = ref_ptr<KLibAtomicFileStream>::New();
    EXPECT_FALSE(stream->Open(folder.File("missing/save.sav").c_str()));
    EXPECT_FALSE(stream->Open(""));
    EXPECT_FALSE(stream->Open(nullptr));
    EXPECT_EQ(stream->Write("x", 1), 0u);
    EXPECT_FALSE(stream->Commit());
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
}

}  // namespace

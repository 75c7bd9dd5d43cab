#include "data/atomic_file_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "tests/data/temp_folder.h"

namespace {

class AtomicFileStreamTest : public ::testing::Test {
protected:
    ~AtomicFileStreamTest() override { KLibAtomicFileStream::SetFaultsForTesting({}); }

    std::string Target() const { return folder.File("save.sav"); }
    std::string Temporary() const { return Target() + ".tmp$"; }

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
    EXPECT_TRUE(std::filesystem::exists(Temporary()));
    EXPECT_TRUE(stream->Commit());
    EXPECT_EQ(TempFolder::ReadAll(Target()), newBytes);
    EXPECT_FALSE(std::filesystem::exists(Temporary()));
    EXPECT_FALSE(stream->IsOpen());
}

TEST_F(AtomicFileStreamTest, ACommitOfANewFileNeverReplacesOne) {
    struct Case {
        const char* name;
        bool existing;
        bool committed;
    };
    const Case cases[] = {{"a free name", false, true}, {"a taken name", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Target());
        if (c.existing) TempFolder::WriteAll(Target(), oldBytes);
        auto stream = ref_ptr<KLibAtomicFileStream>::New();
        ASSERT_TRUE(stream->Open(Target().c_str()));
        stream->Write(newBytes.data(), 300);
        EXPECT_EQ(stream->CommitNew(), c.committed);
        EXPECT_EQ(TempFolder::ReadAll(Target()), c.existing ? oldBytes : newBytes);
        EXPECT_FALSE(std::filesystem::exists(Temporary()));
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
    EXPECT_FALSE(std::filesystem::exists(Temporary()));

    auto stream = ref_ptr<KLibAtomicFileStream>::New();
    ASSERT_TRUE(stream->Open(Target().c_str()));
    stream->Write(newBytes.data(), 300);
    stream->Abort();
    EXPECT_FALSE(stream->Commit());
    EXPECT_EQ(TempFolder::ReadAll(Target()), oldBytes);
    EXPECT_FALSE(std::filesystem::exists(Temporary()));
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
        EXPECT_FALSE(std::filesystem::exists(Temporary())) << fault.writeLimit;
        KLibAtomicFileStream::SetFaultsForTesting({});
        EXPECT_TRUE(Replace(newBytes));
        EXPECT_EQ(TempFolder::ReadAll(Target()), newBytes);
    }
}

TEST_F(AtomicFileStreamTest, StaleTemporaryIsReplacedButNothingElseIsTouched) {
    // A killed writer's leftover.
    TempFolder::WriteAll(Temporary(), std::vector<std::uint8_t>(5000, 0x33));
    EXPECT_TRUE(Replace(newBytes));
    EXPECT_EQ(TempFolder::ReadAll(Target()), newBytes);
    EXPECT_FALSE(std::filesystem::exists(Temporary()));

    // A folder or a link at the temporary name is not the writer's.
    std::filesystem::create_directory(Temporary());
    EXPECT_FALSE(Replace(oldBytes));
    EXPECT_TRUE(std::filesystem::is_directory(Temporary()));
    std::filesystem::remove(Temporary());
    const std::string elsewhere = folder.File("elsewhere");
    std::filesystem::create_symlink(elsewhere, Temporary());
    EXPECT_FALSE(Replace(oldBytes));
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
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

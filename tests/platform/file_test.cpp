/*
 * Exercises the platform file layer against a real file system: opening, 64-bit seeking, buffered
 * writing, exclusive creation, renaming, removing and syncing folders. The fixture gives each test
 * a fresh temporary folder, and results are mostly checked through the standard library, so a
 * wrong path conversion in the layer cannot hide itself. The close-on-exec tests take a snapshot
 * of the process's open descriptors, open one file and inspect the difference, so nothing else may
 * open a descriptor in between.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/platform/open_descriptors.h"

namespace {

class FileTest : public ::testing::Test {
protected:
    FileTest() {
        // Two random numbers go into the name so that test processes running at the same time get
        // separate folders.
        std::random_device random;
        folder = std::filesystem::temp_directory_path() /
                 ("engine-file-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directory(folder);
    }
    ~FileTest() override {
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string PathOf(const std::string& name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};

TEST_F(FileTest, SixtyFourBitPositionsAndSize) {
    auto file = platform::File::Open(PathOf("big.bin"), "w+b");
    ASSERT_TRUE(file);
    // 4294967301, which a 32-bit offset would cut down to 5.
    const std::uint64_t far = (std::uint64_t{1} << 32) + 5;  // sparse on Linux file systems
    ASSERT_TRUE(file->Seek(far));
    EXPECT_EQ(file->Write("z", 1), 1u);
    EXPECT_EQ(file->Tell(), far + 1);
    ASSERT_TRUE(file->Seek(10));
    // The single byte sits at offset far, so the size is far + 1 although the position is now 10.
    // The Tell that follows checks that asking for the size leaves the position alone.
    EXPECT_EQ(file->Size(), far + 1);
    EXPECT_EQ(file->Tell(), 10u);
    EXPECT_TRUE(file->Close());
}

TEST_F(FileTest, DirectoriesNeverOpenAsFiles) {
    // The read modes matter here: on Linux, fopen accepts a folder for reading and only the later
    // read fails, so a plain fopen would not give this result.
    for (const char* mode : {"rb", "r", "wb", "ab", "r+b"}) {
        EXPECT_FALSE(platform::File::Open(folder.string(), mode)) << mode;
    }
    EXPECT_FALSE(platform::File::Open("", "rb"));
}

// Programs the engine starts (the file manager through xdg-open, and what
// that starts) must not inherit its open files, logs included.
TEST_F(FileTest, EveryModeOpensCloseOnExec) {
    // Creates the file and drops the handle at once, because the modes starting with "r" need an
    // existing file.
    ASSERT_TRUE(platform::File::Open(PathOf("kept.bin"), "wb"));
    for (const char* mode : {"rb", "wb", "ab", "r+b", "w+b", "a+b", "r"}) {
        // Taken anew for each mode, so that the difference holds just the descriptor this pass
        // opened.
        const std::set<int> before = OpenDescriptors();
        auto file = platform::File::Open(PathOf("kept.bin"), mode);
        ASSERT_TRUE(file) << mode;
        const std::set<int> opened = DescriptorsOpenedSince(before);
        // Must be an ASSERT: with an empty set the next line would dereference end().
        ASSERT_EQ(opened.size(), 1u) << mode;
        EXPECT_TRUE(IsCloseOnExec(*opened.begin())) << mode;
    }
}

TEST_F(FileTest, EnginePathsAreConverted) {
    std::filesystem::create_directory(folder / "sub");
    // "\" separators, and a Shift-JIS name ("セーブ" in CP932) that becomes UTF-8 on disk.
    const std::string enginePath = folder.string() + "\\sub\\\x83\x5A\x81\x5B\x83\x75.bin";
    auto file = platform::File::Open(enginePath, "wb");
    ASSERT_TRUE(file);
    file->Write("ok", 2);
    EXPECT_TRUE(file->Close());
    EXPECT_TRUE(std::filesystem::exists(folder / "sub" / u8"セーブ.bin"));

    // The source is still the engine spelling, so renaming has to convert its path just as Open
    // does.
    EXPECT_TRUE(platform::RenameFile(enginePath, folder.string() + "/sub/renamed.bin"));
    EXPECT_TRUE(std::filesystem::exists(folder / "sub" / "renamed.bin"));
    EXPECT_TRUE(platform::RemoveFile(folder.string() + "/sub/renamed.bin"));
    EXPECT_FALSE(std::filesystem::exists(folder / "sub" / "renamed.bin"));
    // The same call succeeded a moment ago; with the file gone, removing it counts as failure.
    EXPECT_FALSE(platform::RemoveFile(folder.string() + "/sub/renamed.bin"));
}

TEST_F(FileTest, WriteFailureIsReportedWhenTheDataIsHandedOver) {
    // The Linux device /dev/full accepts an open but fails writes with "no space left", which
    // gives a disk-full error on demand.
    auto full = platform::File::Open("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(full->Write("abc", 3), 3u);  // still buffered
    // The three bytes reach the device only here, so a caller that checks just the result of Write
    // would miss the error.
    EXPECT_FALSE(full->Flush());
    EXPECT_FALSE(full->Close());
    EXPECT_FALSE(full->Close());  // already closed
    EXPECT_EQ(full->Write("abc", 3), 0u);
}

TEST_F(FileTest, RenameReplacesTheTargetWhole) {
    // The unnamed stream is destroyed at the semicolon, so its text is on file before the rename.
    std::ofstream(PathOf("old")) << "old";
    std::ofstream(PathOf("new")) << "new content";
    EXPECT_TRUE(platform::RenameFile(PathOf("new"), PathOf("old")));
    std::ifstream in(PathOf("old"));
    std::string text;
    std::getline(in, text);
    // The text has no newline, so getline returns the whole content.
    EXPECT_EQ(text, "new content");
    EXPECT_FALSE(platform::RenameFile(PathOf("missing"), PathOf("old")));
}

}  // namespace

namespace {

// Adds nothing to the fixture but a suite name of its own; each test still gets its own temporary
// folder.
class CreateNewTest : public FileTest {};

TEST_F(CreateNewTest, CreatesOnlyWhereNothingLies) {
    auto created = platform::File::CreateNew(PathOf("new.bin"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->Write("ab", 2), 2u);
    EXPECT_TRUE(created->Close());
    EXPECT_EQ(std::filesystem::file_size(PathOf("new.bin")), 2u);

    // An existing file, a folder and a symbolic link (even a dangling one,
    // which must never lead the write elsewhere) are all refused and left.
    EXPECT_FALSE(platform::File::CreateNew(PathOf("new.bin")));
    // Still two bytes: the refused call did not truncate the file.
    EXPECT_EQ(std::filesystem::file_size(PathOf("new.bin")), 2u);
    EXPECT_FALSE(platform::File::CreateNew(folder.string()));
    std::filesystem::create_symlink(PathOf("target.bin"), PathOf("link.bin"));
    EXPECT_FALSE(platform::File::CreateNew(PathOf("link.bin")));
    // Had the link been followed, the create would have made target.bin.
    EXPECT_FALSE(std::filesystem::exists(PathOf("target.bin")));
    EXPECT_FALSE(platform::File::CreateNew(PathOf("missing/new.bin")));
    EXPECT_FALSE(platform::File::CreateNew(""));
}

TEST_F(CreateNewTest, CreatedFilesCloseOnExec) {
    const std::set<int> before = OpenDescriptors();
    auto file = platform::File::CreateNew(PathOf("cloexec.bin"));
    ASSERT_TRUE(file);
    const std::set<int> opened = DescriptorsOpenedSince(before);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(IsCloseOnExec(*opened.begin()));
}

// SyncFolderOf takes the path of a file and syncs the folder holding it. The file itself need not
// exist, as any.bin shows; the folder must.
TEST_F(CreateNewTest, SyncsExistingFoldersOnly) {
    EXPECT_TRUE(platform::SyncFolder(folder.string()));
    EXPECT_TRUE(platform::SyncFolderOf(PathOf("any.bin")));
    // A name without a folder part has to stand for the current folder, and in the next line the
    // parent has to come out as "/" and not as an empty path.
    EXPECT_TRUE(platform::SyncFolderOf("bare-name.bin"));
    EXPECT_TRUE(platform::SyncFolderOf("/top-level.bin"));
    EXPECT_FALSE(platform::SyncFolder(PathOf("missing")));
    EXPECT_FALSE(platform::SyncFolderOf(PathOf("missing/any.bin")));
}

}  // namespace

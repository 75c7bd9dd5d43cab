#include "platform/files/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/system/exit_hold.h"
#include "tests/fixtures/open_watch.h"
#include "tests/platform/files/open_descriptors.h"

namespace {

class FileTest : public ::testing::Test {
protected:
    FileTest() {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() /
                 ("engine-file-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directory(folder);
    }
    ~FileTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string PathOf(const std::string& name) const { return (folder / name).string(); }

    // One path of each kind an opener may meet, and whether it opens: a
    // regular file, links to it and to a FIFO, a FIFO, a folder, a device,
    // nothing at all. `linkOpens`: whether the opener follows a link to a
    // regular file.
    struct Case {
        std::string path;
        bool opens;
    };
    std::vector<Case> OneOfEachKind(bool linkOpens) {
        std::ofstream(PathOf("save.sav"), std::ios::binary) << "SAVEDATA";
        EXPECT_EQ(mkfifo(PathOf("fifo.sav").c_str(), 0600), 0);
        std::filesystem::create_directory(folder / "folder.sav");
        std::filesystem::create_symlink(folder / "save.sav", folder / "link.sav");
        std::filesystem::create_symlink(folder / "fifo.sav", folder / "fifo-link.sav");
        return {
            {PathOf("save.sav"), true},       {PathOf("link.sav"), linkOpens}, {PathOf("fifo.sav"), false},
            {PathOf("fifo-link.sav"), false}, {PathOf("folder.sav"), false},   {"/dev/null", false},
            {PathOf("missing.sav"), false},   {"", false},
        };
    }

    std::filesystem::path folder;
};

TEST_F(FileTest, SixtyFourBitPositionsAndSize) {
    auto file = platform::File::Open(PathOf("big.bin"), "w+b");
    ASSERT_TRUE(file);
    const std::uint64_t far = (std::uint64_t{1} << 32) + 5;  // sparse on Linux file systems
    ASSERT_TRUE(file->Seek(far));
    EXPECT_EQ(file->Write("z", 1), 1u);
    EXPECT_EQ(file->Tell(), far + 1);
    ASSERT_TRUE(file->Seek(10));
    EXPECT_EQ(file->Size(), far + 1);
    EXPECT_EQ(file->Tell(), 10u);
    EXPECT_TRUE(file->Close());
}

TEST_F(FileTest, DirectoriesNeverOpenAsFiles) {
    for (const char* mode : {"rb", "r", "wb", "ab", "r+b"}) {
        EXPECT_FALSE(platform::File::Open(folder.string(), mode)) << mode;
    }
    EXPECT_FALSE(platform::File::Open("", "rb"));
}

// Programs the engine starts (the file manager through xdg-open, and what
// that starts) must not inherit its open files, logs included.
TEST_F(FileTest, EveryModeOpensCloseOnExec) {
    ASSERT_TRUE(platform::File::Open(PathOf("kept.bin"), "wb"));
    for (const char* mode : {"rb", "wb", "ab", "r+b", "w+b", "a+b", "r"}) {
        const std::set<int> before = OpenDescriptors();
        auto file = platform::File::Open(PathOf("kept.bin"), mode);
        ASSERT_TRUE(file) << mode;
        const std::set<int> opened = DescriptorsOpenedSince(before);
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

    EXPECT_TRUE(platform::RenameFile(enginePath, folder.string() + "/sub/renamed.bin"));
    EXPECT_TRUE(std::filesystem::exists(folder / "sub" / "renamed.bin"));
    EXPECT_TRUE(platform::RemoveFile(folder.string() + "/sub/renamed.bin"));
    EXPECT_FALSE(std::filesystem::exists(folder / "sub" / "renamed.bin"));
    EXPECT_FALSE(platform::RemoveFile(folder.string() + "/sub/renamed.bin"));
}

TEST_F(FileTest, WriteFailureIsReportedWhenTheDataIsHandedOver) {
    auto full = platform::File::Open("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(full->Write("abc", 3), 3u);  // still buffered
    EXPECT_FALSE(full->Flush());
    EXPECT_FALSE(full->Close());
    EXPECT_FALSE(full->Close());  // already closed
    EXPECT_EQ(full->Write("abc", 3), 0u);
}

// A file named from outside may be anything: only a regular file opens, and
// the open never waits (a FIFO without a writer would hold a plain open for
// ever). What opens reads normally and is closed on exec.
TEST_F(FileTest, OnlyARegularFileOpensForReadingAndNothingWaits) {
    const std::vector<Case> cases = OneOfEachKind(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::set<int> before = OpenDescriptors();
        std::unique_ptr<platform::File> file = platform::File::OpenRegularForReading(c.path);
        ASSERT_EQ(file != nullptr, c.opens);
        const std::set<int> opened = DescriptorsOpenedSince(before);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << "a refused file stays open";
        if (!file) continue;
        EXPECT_TRUE(IsCloseOnExec(*opened.begin()));
        char text[8] = {};
        EXPECT_EQ(file->Read(text, sizeof text), sizeof text);
        EXPECT_EQ(std::string(text, sizeof text), "SAVEDATA");
        EXPECT_EQ(file->Size(), 8u);
    }
}

// A path the caller made canonical and checked opens only as that regular
// file: whatever was put there since (a link, to a save or to a FIFO) is
// refused, and nothing but a regular file is opened at all, so a FIFO (or a
// device) is never opened on the way to being refused.
TEST_F(FileTest, ACheckedPathOpensOnlyTheRegularFileThatLiesThere) {
    const std::vector<Case> cases = OneOfEachKind(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        OpenWatch fifo(PathOf("fifo.sav"));
        ASSERT_TRUE(fifo.IsWatching());
        const std::set<int> before = OpenDescriptors();
        std::unique_ptr<platform::File> file = platform::File::OpenCheckedRegularForReading(c.path);
        ASSERT_EQ(file != nullptr, c.opens);
        const std::set<int> opened = DescriptorsOpenedSince(before);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << "a refused file stays open";
        EXPECT_FALSE(fifo.Opened()) << "the FIFO was opened";
        if (!file) continue;
        EXPECT_TRUE(IsCloseOnExec(*opened.begin()));
        char text[8] = {};
        EXPECT_EQ(file->Read(text, sizeof text), sizeof text);
        EXPECT_EQ(std::string(text, sizeof text), "SAVEDATA");
    }
}

TEST_F(FileTest, RenameReplacesTheTargetWhole) {
    std::ofstream(PathOf("old")) << "old";
    std::ofstream(PathOf("new")) << "new content";
    EXPECT_TRUE(platform::RenameFile(PathOf("new"), PathOf("old")));
    std::ifstream in(PathOf("old"));
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "new content");
    EXPECT_FALSE(platform::RenameFile(PathOf("missing"), PathOf("old")));
}

}  // namespace

namespace {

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
    EXPECT_EQ(std::filesystem::file_size(PathOf("new.bin")), 2u);
    EXPECT_FALSE(platform::File::CreateNew(folder.string()));
    std::filesystem::create_symlink(PathOf("target.bin"), PathOf("link.bin"));
    EXPECT_FALSE(platform::File::CreateNew(PathOf("link.bin")));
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

TEST_F(CreateNewTest, SyncsExistingFoldersOnly) {
    EXPECT_TRUE(platform::SyncFolder(folder.string()));
    EXPECT_TRUE(platform::SyncFolderOf(PathOf("any.bin")));
    EXPECT_TRUE(platform::SyncFolderOf("bare-name.bin"));
    EXPECT_TRUE(platform::SyncFolderOf("/top-level.bin"));
    EXPECT_FALSE(platform::SyncFolder(PathOf("missing")));
    EXPECT_FALSE(platform::SyncFolderOf(PathOf("missing/any.bin")));
}

}  // namespace

namespace {

class OpenAfreshTest : public FileTest {
public:
    // The cases lay their files through the fixture they are given.
    using FileTest::PathOf;
    std::string Read(const std::string& name) const {
        std::ifstream file(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    void WriteOld(const std::string& name) const { std::ofstream(PathOf(name), std::ios::binary) << "old run\r\n"; }
    std::size_t Entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }
};

// Whatever lay at the path, the file opened there holds only what is written
// now, and once the workers are done nothing of the old file is left beside
// it. A link is followed and a file of two names emptied in place, as "wb"
// does: the other name (or the link's target) shows the new text too.
TEST_F(OpenAfreshTest, TheNewFileHoldsOnlyTheNewLinesWhateverLayThere) {
    struct Case {
        const char* name;
        void (*lay)(const OpenAfreshTest&);
        const char* alsoShowing;  // a second name that must show the new text
        std::size_t entries;      // in the folder once the workers are done
    };
    const Case cases[] = {
        {"nothing", [](const OpenAfreshTest&) {}, nullptr, 1},
        {"empty file", [](const OpenAfreshTest& t) { std::ofstream(t.PathOf("log.txt")); }, nullptr, 1},
        {"old file", [](const OpenAfreshTest& t) { t.WriteOld("log.txt"); }, nullptr, 1},
        {"link to a file",
         [](const OpenAfreshTest& t) {
             t.WriteOld("target.txt");
             std::filesystem::create_symlink(t.PathOf("target.txt"), t.PathOf("log.txt"));
         },
         "target.txt", 2},
        {"file of two names",
         [](const OpenAfreshTest& t) {
             t.WriteOld("other.txt");
             std::filesystem::create_hard_link(t.PathOf("other.txt"), t.PathOf("log.txt"));
         },
         "other.txt", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
        c.lay(*this);
        auto file = platform::File::OpenAfresh(PathOf("log.txt"));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Write("new\r\n", 5), 5u);
        EXPECT_TRUE(file->Flush());
        ASSERT_TRUE(platform::WaitForHeldWork());
        EXPECT_EQ(Read("log.txt"), "new\r\n");
        if (c.alsoShowing) {
            EXPECT_EQ(Read(c.alsoShowing), "new\r\n");
        }
        EXPECT_EQ(Entries(), c.entries);
    }
    EXPECT_FALSE(platform::File::OpenAfresh(""));
    EXPECT_FALSE(platform::File::OpenAfresh(folder.string()));
}

}  // namespace

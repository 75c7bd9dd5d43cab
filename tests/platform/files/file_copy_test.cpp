// Copying that never overwrites, and the current folder.
#include "platform/files/file_copy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/data/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The zero in the middle of the data would cut the copy short if the bytes were handled as a C
// string.
TEST(FileCopyTest, CopiesIntoANewFileOnly) {
    TempFolder folder;
    TempFolder::WriteAll(folder.File("from"), {1, 2, 3, 0, 4});
    ASSERT_TRUE(platform::CopyFileExclusive(folder.File("from"), folder.File("to")));
    EXPECT_EQ(TempFolder::ReadAll(folder.File("to")), (std::vector<std::uint8_t>{1, 2, 3, 0, 4}));

    TempFolder::WriteAll(folder.File("kept"), {9});
    EXPECT_FALSE(platform::CopyFileExclusive(folder.File("from"), folder.File("kept")));
    EXPECT_EQ(TempFolder::ReadAll(folder.File("kept")), std::vector<std::uint8_t>{9});

    // A link planted at the target is neither followed nor replaced.
    fs::create_symlink(folder.File("victim"), folder.File("link"));
    EXPECT_FALSE(platform::CopyFileExclusive(folder.File("from"), folder.File("link")));
    EXPECT_FALSE(fs::exists(folder.File("victim")));

    EXPECT_FALSE(platform::CopyFileExclusive(folder.File("missing"), folder.File("new")));
    EXPECT_FALSE(platform::CopyFileExclusive(folder.Path().string(), folder.File("new")));
    // Covers both calls above: neither a missing source nor a folder as source may leave an empty
    // target behind.
    EXPECT_FALSE(fs::exists(folder.File("new")));
}

TEST(FileCopyTest, CurrentFolder) {
    const fs::path saved = fs::current_path();
    TempFolder folder;
    fs::current_path(folder.Path());
    // Compared with what the OS reports and not with folder.Path(), which may be spelled
    // differently if the temporary folder is reached through a link.
    EXPECT_EQ(platform::CurrentFolder(), fs::current_path().string());
    // The current folder belongs to the whole process, so it is restored for later tests, and
    // before TempFolder goes out of scope while the process still stands in it.
    fs::current_path(saved);
}

}  // namespace

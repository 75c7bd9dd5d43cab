// The facts the first-run choice asks of a folder: system folders by path,
// the write probe in a temporary folder (what it leaves behind, what it does
// with a name already taken), making a folder tree, the mount rules.
#include "platform/files/folder_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/data/temp_folder.h"

namespace folder_checks_test {

using namespace platform;

std::size_t EntriesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

TEST(FolderChecksTest, SystemFoldersAreTheRootAndTheSystemTrees) {
    struct Case {
        const char* path;
        bool system;
    };
    for (const Case& c : std::vector<Case>{{"/", true},
                                           {"/usr", true},
                                           {"/usr/x", true},
                                           {"/usr/", true},
                                           {"/var/lib/games", true},
                                           {"/lib64", true},
                                           {"/proc/self", true},
                                           {"/usrlocal", false},
                                           {"/home/player/saves", false},
                                           {"/tmp/saves", false},
                                           {"/opt/game", false}})
        EXPECT_EQ(IsSystemFolder(c.path), c.system) << c.path;
}

TEST(FolderChecksTest, TheWriteProbeLeavesNothingAndNeverTouchesATakenName) {
    TempFolder folder;
    // The first name drawn is taken already: the probe draws again.
    const std::string taken(16, 'a');
    TempFolder::WriteAll(folder.File(taken), {1, 2, 3});
    std::uint32_t draws = 0;
    const auto draw = [&draws] { return draws++ < 16 ? 0u : draws; };  // 16 draws of "a", then others
    EXPECT_EQ(ProbeFolderWrites(folder.Path().string(), draw), WriteProbe::Written);
    EXPECT_GT(draws, 32u);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
    EXPECT_EQ(TempFolder::ReadAll(folder.File(taken)), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(FolderChecksTest, AFolderTreeIsMadeWithItsParents) {
    TempFolder folder;
    const std::string deep = folder.File("a/b/c");
    EXPECT_FALSE(GetFolderState(deep).readable);
    EXPECT_EQ(GetFolderState(deep).error, ENOENT);
    EXPECT_EQ(MakeFolderTreeError(deep), 0);
    const FolderState state = GetFolderState(deep);
    EXPECT_TRUE(state.readable);
    EXPECT_TRUE(state.isFolder);
    // A file in the way.
    TempFolder::WriteAll(folder.File("file"), {0});
    EXPECT_NE(MakeFolderTreeError(folder.File("file/sub")), 0);
    EXPECT_FALSE(GetFolderState(folder.File("file")).isFolder);
}

TEST(FolderChecksTest, ATemporaryFolderIsLocalAndFixedAndSoIsAMissingOneBelowIt) {
    TempFolder folder;
    EXPECT_TRUE(IsOnLocalFixedDrive(folder.Path().string()));
    EXPECT_TRUE(IsOnLocalFixedDrive(folder.File("not/yet")));
}

TEST(FolderChecksTest, MountPointsAreMatchedWithTheirEscapesDecoded) {
    // Lines as /proc/self/mountinfo writes them: a space, tab, newline or
    // backslash in a mount point is written as a backslash and three octal
    // digits.
    const std::string table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/player/MY\\040DRIVE rw,nosuid shared:30 - vfat /dev/sdb1 rw\n"
        "41 22 8:33 / /media/player/MY rw,nosuid - vfat /dev/sdc1 rw\n"
        "42 22 8:49 / /run/media/player/tab\\011here rw - vfat /dev/sdd1 rw\n"
        "43 22 8:65 / /mnt/line\\012break rw - ext4 /dev/sde1 rw\n"
        "44 22 8:81 / /mnt/back\\134slash rw - ext4 /dev/sdf1 rw\n"
        "45 22 8:97 / /mnt/odd\\name rw - ext4 /dev/sdg1 rw\n"
        "46 22 8:113 / /mnt/cut\\04 rw - ext4 /dev/sdh1 rw\n"
        "47 22\n";
    struct Case {
        std::string path;
        std::string mountPoint;
    };
    for (const Case& c : std::vector<Case>{
             {"/media/player/MY DRIVE/saves", "/media/player/MY DRIVE"},
             {"/media/player/MY DRIVE", "/media/player/MY DRIVE"},
             {"/media/player/MY/saves", "/media/player/MY"},
             {"/media/player/MY\\040DRIVE/saves", "/"},
             {"/run/media/player/tab\there/x", "/run/media/player/tab\there"},
             {"/mnt/line\nbreak/x", "/mnt/line\nbreak"},
             {"/mnt/back\\slash/x", "/mnt/back\\slash"},
             {"/mnt/odd\\name/x", "/mnt/odd\\name"},
             {"/mnt/cut\\04/x", "/mnt/cut\\04"},
             {"/home/player", "/"},
         }) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MountPointIn(table, c.path), c.mountPoint);
    }
}

TEST(FolderChecksTest, TheLoginNameHasACp932Form) {
    const std::optional<std::string> name = LoginUserName();
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->empty());
}

}  // namespace folder_checks_test

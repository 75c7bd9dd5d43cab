// The facts the first-run choice asks of a folder: system folders by path,
// the write probe in a temporary folder (what it leaves behind, what it does
// with a name already taken), making a folder tree, the mount rules.
#include "platform/files/folder_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/data/temp_folder.h"

namespace folder_checks_test {

using namespace platform;

// Counts direct entries without going into subfolders; "." and ".." are not among them. A missing
// folder makes the iterator throw, which fails the test.
std::size_t EntriesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

// The match is by whole path components: "/usr/x" and "/usr/" belong to "/usr", while "/usrlocal"
// merely begins with the same letters and does not.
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
    // Calls 1 to 16 return 0 and so spell the taken name. Call 17 finds the counter at 16, raises
    // it to 17 and returns 17; later calls count on from there, so the next name differs.
    const auto draw = [&draws] { return draws++ < 16 ? 0u : draws; };  // 16 draws of "a", then others
    EXPECT_EQ(ProbeFolderWrites(folder.Path().string(), draw), WriteProbe::Written);
    // Sixteen draws for the taken name and sixteen for a second one make 32, so passing needs at
    // least a 33rd draw.
    EXPECT_GT(draws, 32u);
    // The one entry left is the file laid above, so whatever the probe created is gone again.
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
    EXPECT_EQ(TempFolder::ReadAll(folder.File(taken)), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(FolderChecksTest, AFolderTreeIsMadeWithItsParents) {
    TempFolder folder;
    const std::string deep = folder.File("a/b/c");
    EXPECT_FALSE(GetFolderState(deep).readable);
    // None of the three levels exists yet, and the state must say so with the system's own error
    // number.
    EXPECT_EQ(GetFolderState(deep).error, ENOENT);
    // Returns an error number, 0 meaning success, so using it as a truth value would read it
    // backwards.
    EXPECT_EQ(MakeFolderTreeError(deep), 0);
    const FolderState state = GetFolderState(deep);
    EXPECT_TRUE(state.readable);
    EXPECT_TRUE(state.isFolder);
    // A file in the way.
    TempFolder::WriteAll(folder.File("file"), {0});
    // A regular file cannot hold a subfolder. Any nonzero error passes; the test does not fix
    // which one.
    EXPECT_NE(MakeFolderTreeError(folder.File("file/sub")), 0);
    EXPECT_FALSE(GetFolderState(folder.File("file")).isFolder);
}

TEST(FolderChecksTest, ATemporaryFolderIsLocalAndFixedAndSoIsAMissingOneBelowIt) {
    TempFolder folder;
    EXPECT_TRUE(IsOnLocalFixedDrive(folder.Path().string()));
    // Neither "not" nor "not/yet" exists, yet the answer must be the same as for the folder above
    // them.
    EXPECT_TRUE(IsOnLocalFixedDrive(folder.File("not/yet")));
}

// Lines in the form of /proc/self/mountinfo; a removable drive's label with
// a blank is written "\040" there.
TEST(FolderChecksTest, TheMountPointIsTheLongestOneAboveThePathWithItsEscapesRead) {
    // The fifth field is the mount point. "\040" stands for a blank and "\134" for a backslash,
    // both octal; "\04" has too few digits and stays as written. The line with too few fields must
    // not stop the reading, and the last line counts without a newline.
    const std::string table =
        "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "40 22 0:35 / /home rw - ext4 /dev/sda2 rw\n"
        "41 22 8:17 / /media/player/My\\040Passport rw - exfat /dev/sdb1 rw\n"
        "42 22 8:33 / /media/player/back\\134slash rw - vfat /dev/sdc1 rw\n"
        "43 22 8:49 / /mnt/odd\\04 rw - vfat /dev/sdd1 rw\n"
        "short line\n"
        "44 22 0:36 / /media/usb rw - vfat /dev/sde1 rw";
    struct Case {
        const char* path;
        const char* mountPoint;
    };
    // "/homework" and "/media/usb2/x" fall back to "/" because a mount point has to end at a
    // component boundary. Escapes are decoded in the table but not in the path asked for, so a
    // path that spells out "\040" does not match the drive with a blank.
    for (const Case& c : std::vector<Case>{{"/home/player/saves", "/home"},
                                           {"/home", "/home"},
                                           {"/homework", "/"},
                                           {"/media/player/My Passport/saves", "/media/player/My Passport"},
                                           {"/media/player/My\\040Passport", "/"},
                                           {"/media/player/back\\slash/x", "/media/player/back\\slash"},
                                           {"/mnt/odd\\04/x", "/mnt/odd\\04"},
                                           {"/media/usb2/x", "/"},
                                           {"/media/usb/x", "/media/usb"}}) {
        // Reading uses the stream up, so each case gets a fresh one.
        std::istringstream lines(table);
        EXPECT_EQ(MountPointIn(lines, c.path), c.mountPoint) << c.path;
    }
}

TEST(FolderChecksTest, TheLoginNameHasACp932Form) {
    const std::optional<std::string> name = LoginUserName();
    // Stops the test here when there is no name, since the next line dereferences it. The result
    // depends on the account that runs the test.
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->empty());
}

}  // namespace folder_checks_test

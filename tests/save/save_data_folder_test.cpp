// Saving to a chosen file keeps the replaced save's stars and never leaves a
// broken file; deleting removes a regular file for good or puts it into the
// desktop's trash; the sums count what the save lists count.
#include "save/save_data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
#include "kernel/save_folders.h"
#include "platform/system/local_time.h"
#include "platform/files/trash.h"
#include "scenario/scenario_player.h"
#include "tests/scenario/scenario_test_support.h"

namespace save_data_folder_test {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

// Drives AvgSaveDataFolder against real files in a temporary home and judges it by what then lies
// on disk. The fixture creates the save folders and starts a player; a test plants a save through
// the player, runs the folder object on it and reads sizes, stars, names or bytes back. Clock,
// write faults, trash switch and current player are process-wide hooks, which TearDown resets even
// when an assertion ends a test early.
platform::LocalDateTime Now() { return {2017, 1, 1, 9, 8, 5, 3, 0}; }

using save_test_files::Os;
using save_test_files::ReadAll;
using save_test_files::SavingPlayer;
using save_test_files::StartSavingPlayer;

void WriteBytes(const std::string& path, std::size_t count) {
    std::ofstream(Os(path), std::ios::binary) << std::string(count, 'x');
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    // With an error code a missing folder gives an empty list instead of an exception, so an empty
    // result does not prove that the folder exists.
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(Os(folder), ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SaveDataFolderTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        platform::SetLocalTimeSourceForTesting(&Now);
        systemRoot->SetString("app/name", "brightkettle");
        systemRoot->SetString("app/productname_a", "BrightKettleTrial1");
        CreateSaveFolders();
        // Kept with its trailing backslash so that a file name can be appended; the result goes
        // through Os before std::filesystem or a stream sees it.
        normal = GetSaveFolder(kNormalSaveListId, false) + "\\";
        player = StartSavingPlayer(systemRoot.Get());
        ASSERT_TRUE(player);
    }
    void TearDown() override {
        KLibAtomicFileStream::SetFaultsForTesting({});
        platform::SetTopLevelTrashAllowedForTesting(true);
        SetScenarioPlayerForTests(nullptr);
        platform::SetLocalTimeSourceForTesting(nullptr);
        player.Reset();
        ScenarioTest::TearDown();
    }

    // Writes through the player, not the folder object, so that the starting point does not depend
    // on the code under test. EXPECT is used because a fatal assertion needs a void function.
    std::string StarredSave(const std::string& name, std::int32_t stars) {
        const std::string path = normal + name;
        EXPECT_EQ(player->SaveToFile(path.c_str(), nullptr), S_OK);
        AVGSaveFileInfo(path).SetStar(stars);
        return path;
    }

    std::string normal;
    ref_ptr<SavingPlayer> player;
};

TEST_F(SaveDataFolderTest, SavingKeepsTheStarsOfTheSaveItReplaces) {
    const std::string starred = StarredSave("save201701090805030.sav", 3);
    struct Case {
        std::string path;
        std::int32_t stars;
    };
    // The first path already holds a save with 3 stars, which must survive the rewrite; the second
    // does not exist yet, so there is nothing to carry over and it ends with 0.
    const Case cases[] = {
        {starred, 3},
        {normal + "save201701090805031.sav", 0},
    };
    AvgSaveDataFolder folder(nullptr, player.Get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(folder.SaveToFile(c.path));
        AVGSaveFileInfo save(c.path);
        EXPECT_TRUE(save.IsValid());
        EXPECT_EQ(save.GetStar(), c.stars);
    }
}

TEST_F(SaveDataFolderTest, SavingRefusesWithoutPathPlayerOrSaveRoot) {
    AvgSaveDataFolder withoutPlayer(nullptr, nullptr);
    EXPECT_FALSE(withoutPlayer.SaveToFile(normal + "save201701090805030.sav"));
    AvgSaveDataFolder folder(nullptr, player.Get());
    EXPECT_FALSE(folder.SaveToFile(""));
    EXPECT_TRUE(NamesIn(normal).empty());

    // No save root: nothing anywhere, the working folder included.
    const fs::path work = fs::path(home.Root()) / "work";
    fs::create_directories(work);
    // The relative path below would land in the working folder, so the process moves into an empty
    // one where a stray file would show. The checks before the folder is put back are non-fatal,
    // so a failure cannot skip the restoring line.
    const fs::path before = fs::current_path();
    fs::current_path(work);
    SetCurrentSpecialFolderSource(nullptr);
    EXPECT_FALSE(folder.SaveToFile("SAVEDATA\\save201701090805030.sav"));
    EXPECT_FALSE(folder.SaveToFile(MakeNormalSaveFileName()));
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_EQ(folder.GetFreeSpace(), 0u);
    EXPECT_EQ(folder.GetSaveDataSize(), 0u);
}

TEST_F(SaveDataFolderTest, AFailedSaveLeavesTheStarredSaveByteForByte) {
    const std::string starred = StarredSave("save201701090805030.sav", 3);
    const Bytes before = ReadAll(starred);
    struct Case {
        const char* name;
        KLibAtomicFileStream::Faults faults;
    };
    // In a set of faults the first value is the number of bytes that can be written, -1 for no
    // limit; the second fails the sync and the fourth the commit. So the save breaks at three
    // different stages.
    const Case cases[] = {
        {"the disk full after 700 bytes", {700, false, false, false}},
        {"the sync failing", {-1, true, false, false}},
        {"the commit failing", {-1, false, false, true}},
    };
    AvgSaveDataFolder folder(nullptr, player.Get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KLibAtomicFileStream::SetFaultsForTesting(c.faults);
        EXPECT_FALSE(folder.SaveToFile(starred));
        KLibAtomicFileStream::SetFaultsForTesting({});
        EXPECT_EQ(ReadAll(starred), before);
        EXPECT_EQ(NamesIn(normal), std::vector<std::string>{"save201701090805030.sav"}) << "no temporary left";
    }
}

TEST_F(SaveDataFolderTest, TheSumsCountWhatTheListsCount) {
    const std::string quick = GetQuickSaveFolder(false) + "\\";
    const std::string automatic = GetAutoSaveFolder(false) + "\\";
    const std::string captures = folders.GetScreenshotPath("");
    const std::string valid = StarredSave("save201701090805030.sav", 0);
    ASSERT_EQ(player->SaveToFile((automatic + "auto201701090805030.sav").c_str(), "autosave"), S_OK);
    WriteBytes(normal + "save201701090805031.sav", 900);  // no save header
    WriteBytes(automatic + "junk.sav", 70);
    for (const char* slot : {"qsave01.sav", "qsave04.sav", "qsave10.sav", "qsave11.sav"}) WriteBytes(quick + slot, 100);
    WriteBytes(folders.GetFilePath("gsave.dat"), 40);
    WriteBytes(captures + "cap170109_0805030.jpg", 2000);
    WriteBytes(captures + "cap170109_0805031.png", 5000);

    const std::uint64_t saves = fs::file_size(Os(valid)) + fs::file_size(Os(automatic + "auto201701090805030.sav"));
    AvgSaveDataFolder folder(nullptr, player.Get());
    // Besides the two real saves this adds 300 for slots 01, 04 and 10 and 40 for gsave.dat. The
    // 900 bytes without a header, the 70 of junk.sav and the 100 of qsave11.sav, beyond the last
    // slot, stay out.
    EXPECT_EQ(folder.GetSaveDataSize(), saves + 3 * 100 + 40) << "three of the ten slots exist";
    EXPECT_EQ(folder.GetPictureSize(), 2000u);
    EXPECT_GT(folder.GetFreeSpace(), 0u);

    std::vector<std::string> paths;
    folder.CollectSaveFiles(paths);
    // One gsave.dat, one normal save, ten quick slots and one automatic save make 13. Slots are
    // listed whether or not their files exist, so a caller has to expect paths with nothing behind
    // them.
    ASSERT_EQ(paths.size(), 1u + 1u + 10u + 1u);
    EXPECT_EQ(paths.front(), folders.GetFilePath("gsave.dat"));
    EXPECT_EQ(paths[1], valid);
}

TEST_F(SaveDataFolderTest, DeletingRemovesOrMovesIntoTheTrash) {
    const std::string trash = home.Root() + "/data/Trash";
    struct Case {
        const char* what;
        bool toTrash;
        bool trashUsable;
        bool deleted;
    };
    // The unusable trash has to come last: it redirects XDG_DATA_HOME and forbids the top-level
    // trash, and the loop does not undo either.
    const Case cases[] = {
        {"for good", false, true, true},
        {"into the trash", true, true, true},
        {"into an unusable trash", true, false, false},
    };
    AvgSaveDataFolder folder(nullptr, player.Get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = StarredSave("save201701090805030.sav", 1);
        if (!c.trashUsable) {
            // Where the trash should be lies a file; no top-level trash either.
            TempHome::Set("XDG_DATA_HOME", home.Root() + "/blocked/data");
            fs::create_directories(home.Root() + "/blocked");
            WriteBytes(home.Root() + "/blocked/data", 1);
            platform::SetTopLevelTrashAllowedForTesting(false);
        }
        EXPECT_EQ(folder.DeleteFile(path, c.toTrash), c.deleted);
        // When the trash refuses, the file must stay; the deletion does not fall back to removing
        // it for good.
        EXPECT_EQ(fs::exists(Os(path)), !c.deleted);
        fs::remove(Os(path));
    }
    // Three deletions, one entry: neither the permanent one nor the refused one reached the trash.
    EXPECT_EQ(NamesIn(trash + "/files"), std::vector<std::string>{"save201701090805030.sav"});
    EXPECT_EQ(NamesIn(trash + "/info"), std::vector<std::string>{"save201701090805030.sav.trashinfo"});
    std::ifstream info(trash + "/info/save201701090805030.sav.trashinfo");
    const std::string record((std::istreambuf_iterator<char>(info)), {});
    EXPECT_EQ(record.rfind("[Trash Info]\nPath=/", 0), 0u) << record;
    EXPECT_NE(record.find("save201701090805030.sav\nDeletionDate="), std::string::npos) << record;
}

TEST_F(SaveDataFolderTest, OnlyRegularFilesAreDeleted) {
    const std::string target = StarredSave("save201701090805030.sav", 0);
    const std::string link = normal + "save201701090805031.sav";
    fs::create_symlink(Os(target), Os(link));
    fs::create_directory(Os(normal + "save201701090805032.sav"));
    AvgSaveDataFolder folder(nullptr, player.Get());
    for (bool toTrash : {false, true}) {
        EXPECT_FALSE(folder.DeleteFile(link, toTrash));
        EXPECT_FALSE(folder.DeleteFile(normal + "save201701090805032.sav", toTrash));
        EXPECT_FALSE(folder.DeleteFile(normal + "missing.sav", toTrash));
    }
    // is_symlink looks at the link itself; the second check shows that the deletion did not follow
    // it to the save behind it.
    EXPECT_TRUE(fs::is_symlink(Os(link)));
    EXPECT_TRUE(fs::exists(Os(target)));
}

TEST_F(SaveDataFolderTest, ASecondDeletionOfTheSameNameGetsItsOwnTrashName) {
    AvgSaveDataFolder folder(nullptr, player.Get());
    // The first pass frees the name in the save folder, so the second can create and delete the
    // same name while the trash still holds the first.
    for (int i = 0; i < 2; ++i) {
        const std::string path = StarredSave("save201701090805030.sav", 0);
        ASSERT_TRUE(folder.DeleteFile(path, true));
    }
    const std::string trash = home.Root() + "/data/Trash";
    // The number goes before the extension, and '2' sorts before 's', which puts the second
    // deletion first. The info record takes the same new name, so the pair stays matched.
    EXPECT_EQ(NamesIn(trash + "/files"),
              (std::vector<std::string>{"save201701090805030.2.sav", "save201701090805030.sav"}));
    EXPECT_EQ(NamesIn(trash + "/info"), (std::vector<std::string>{"save201701090805030.2.sav.trashinfo",
                                                                  "save201701090805030.sav.trashinfo"}));
}

TEST_F(SaveDataFolderTest, EnumeratorsAreHandedOutInOrderOnce) {
    AvgSaveDataFolder folder(nullptr, player.Get());
    folder.AddSaveFileEnums();
    // One enumerator is handed out per call and null at the end, which stops the loop. The third
    // one reports an empty kind.
    std::vector<std::string> kinds;
    while (AVGSaveFileEnum* files = folder.NextSaveFileEnum()) kinds.push_back(files->GetKind());
    EXPECT_EQ(kinds, (std::vector<std::string>{"normal", "quick", ""}));
    folder.ClearSaveFileEnums();
    EXPECT_EQ(folder.NextSaveFileEnum(), nullptr);
    folder.AddPictureFileEnums();
    EXPECT_NE(folder.NextPictureFileEnum(), nullptr);
    EXPECT_EQ(folder.NextPictureFileEnum(), nullptr);
}

}  // namespace save_data_folder_test

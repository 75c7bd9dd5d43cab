#include "kernel/save_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/log_file.h"
#include "kernel/special_folder.h"
#include "platform/local_time.h"
#include "tests/fixtures/temp_home.h"

namespace save_folders_test {

namespace fs = std::filesystem;

platform::LocalDateTime NinthOfJanuary() { return {2017, 1, 1, 9, 8, 5, 3, 250}; }

// The OS form of an engine path of the test ("\" between ASCII names).
std::string Os(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

class SaveFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders.SetNames("maker", "product");
        ASSERT_TRUE(folders.SetBaseKind(KLibSpecialFolder::kGiven, (temp.Root() + "\\root").c_str()));
        SetCurrentSpecialFolderSource([this] { return &folders; });
        platform::SetLocalTimeSourceForTesting(&NinthOfJanuary);
    }
    void TearDown() override {
        platform::SetLocalTimeSourceForTesting(nullptr);
        SetCurrentSpecialFolderSource(nullptr);
    }

    std::string Root() const { return folders.GetFilePath(""); }
    static void Touch(const std::string& enginePath) { std::ofstream(Os(enginePath)) << "x"; }

    TempHome temp;
    KLibSpecialFolder folders;
};

TEST_F(SaveFoldersTest, EachListHasItsFolderMadeOnlyWhenAsked) {
    struct Case {
        std::int32_t listId;
        bool create;
        const char* folder;
    };
    const Case cases[] = {
        {kQuickSaveListId, false, "QUICKSAVE"},
        {kAutoSaveListId, false, "AUTOSAVE"},
        {kNormalSaveListId, false, "SAVEDATA"},
        {5, true, "SAVEDATA"},
        {kQuickSaveListId, true, "QUICKSAVE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + std::string(c.create ? " made" : " looked up"));
        const bool existed = fs::is_directory(Os(Root() + c.folder));
        EXPECT_EQ(GetSaveFolder(c.listId, c.create), Root() + c.folder);
        EXPECT_EQ(fs::is_directory(Os(Root() + c.folder)), existed || c.create);
    }
    EXPECT_FALSE(fs::exists(Os(Root() + "AUTOSAVE")));
}

TEST_F(SaveFoldersTest, NormalNamesTakeTheFirstFreeDigitOfTheSecond) {
    const std::string folder = Root() + "SAVEDATA\\";
    for (int n = 0; n <= 9; ++n) {
        const std::string name = MakeNormalSaveFileName();
        ASSERT_EQ(name, folder + "save20170109080503" + std::to_string(n) + ".sav");
        Touch(name);
    }
    EXPECT_EQ(MakeNormalSaveFileName(), "") << "the eleventh of one second gets no name";
}

TEST_F(SaveFoldersTest, QuickNamesNumberTheSlotsFromOne) {
    EXPECT_EQ(MakeQuickSaveFileName(0), "qsave01.sav");
    EXPECT_EQ(MakeQuickSaveFileName(9), "qsave10.sav");
}

TEST_F(SaveFoldersTest, CreatingTheFoldersRemovesOnlyStaleTemporaryFiles) {
    CreateSaveFolders();
    for (const char* folder : {"SAVEDATA", "QUICKSAVE", "AUTOSAVE"}) EXPECT_TRUE(fs::is_directory(Os(Root() + folder)));
    const std::string normal = Os(Root() + "SAVEDATA/");
    std::ofstream(normal + "x.sav.tmp$") << "half";
    std::ofstream(normal + "x.sav") << "whole";
    std::ofstream(Os(Root() + "AUTOSAVE/auto.sav.tmp$")) << "half";
    fs::create_directory(normal + "folder.tmp$");
    std::ofstream(Os(Root() + "elsewhere.tmp$")) << "kept";
    fs::create_symlink(Os(Root() + "elsewhere.tmp$"), normal + "link.tmp$");

    CreateSaveFolders();
    EXPECT_FALSE(fs::exists(normal + "x.sav.tmp$"));
    EXPECT_FALSE(fs::exists(Os(Root() + "AUTOSAVE/auto.sav.tmp$")));
    EXPECT_TRUE(fs::exists(normal + "x.sav"));
    EXPECT_TRUE(fs::is_directory(normal + "folder.tmp$"));
    EXPECT_TRUE(fs::is_symlink(normal + "link.tmp$")) << "a link is never followed or removed";
    EXPECT_TRUE(fs::exists(Os(Root() + "elsewhere.tmp$")));
}

TEST_F(SaveFoldersTest, WithoutASaveRootNothingIsNamedOrMade) {
    KLibSpecialFolder none;
    SetCurrentSpecialFolderSource([&none] { return &none; });
    CreateSaveFolders();
    EXPECT_EQ(GetSaveFolder(kNormalSaveListId, true), "");
    EXPECT_EQ(GetQuickSaveFolder(true), "");
    EXPECT_EQ(GetAutoSaveFolder(true), "");
    EXPECT_EQ(MakeNormalSaveFileName(), "");
    EXPECT_FALSE(fs::exists("SAVEDATA"));
    SetCurrentSpecialFolderSource(nullptr);
    EXPECT_EQ(GetSaveFolder(kNormalSaveListId, true), "") << "no special folder at all";
}

}  // namespace save_folders_test

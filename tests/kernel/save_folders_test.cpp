#include "kernel/save_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/log_file.h"
#include "kernel/writable_folders.h"
#include "platform/system/local_time.h"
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

// A temporary last written before the program started is a killed writer's,
// in the three folders and in the root, where the global data is written; a
// newer one may be another instance's write in progress.
TEST_F(SaveFoldersTest, CreatingTheFoldersRemovesOnlyStaleTemporaryFiles) {
    CreateSaveFolders();
    for (const char* folder : {"SAVEDATA", "QUICKSAVE", "AUTOSAVE"}) EXPECT_TRUE(fs::is_directory(Os(Root() + folder)));
    const std::string normal = Os(Root() + "SAVEDATA/");
    const auto stale = [](const std::string& path) {
        std::ofstream(path) << "half";
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    stale(normal + "x.sav.tmp$");
    stale(normal + "x.sav.4242-7.tmp$");
    stale(Os(Root() + "AUTOSAVE/auto.sav.tmp$"));
    stale(Os(Root() + "QUICKSAVE/qsave01.sav.17-1.tmp$"));
    stale(Os(Root() + "gsave.dat.tmp$"));
    stale(Os(Root() + "gsave.dat.99-3.tmp$"));
    stale(normal + "old.sav");
    std::ofstream(normal + "x.sav.4243-1.tmp$") << "another instance writing now";
    std::ofstream(Os(Root() + "gsave.dat.4243-2.tmp$")) << "another instance writing now";
    fs::create_directory(normal + "folder.tmp$");
    const std::string elsewhere = Os(Root() + "QUICKSAVE/elsewhere.dat");
    stale(elsewhere);
    fs::create_symlink(elsewhere, normal + "link.tmp$");

    CreateSaveFolders();
    for (const char* gone : {"SAVEDATA/x.sav.tmp$", "SAVEDATA/x.sav.4242-7.tmp$", "AUTOSAVE/auto.sav.tmp$",
                             "QUICKSAVE/qsave01.sav.17-1.tmp$", "gsave.dat.tmp$", "gsave.dat.99-3.tmp$"})
        EXPECT_FALSE(fs::exists(Os(Root() + gone))) << gone;
    for (const char* kept : {"SAVEDATA/old.sav", "SAVEDATA/x.sav.4243-1.tmp$", "gsave.dat.4243-2.tmp$"})
        EXPECT_TRUE(fs::exists(Os(Root() + kept))) << kept;
    EXPECT_TRUE(fs::is_directory(normal + "folder.tmp$"));
    EXPECT_TRUE(fs::is_symlink(normal + "link.tmp$")) << "a link is never followed or removed";
    EXPECT_TRUE(fs::exists(elsewhere));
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

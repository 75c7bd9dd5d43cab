/*
 * Checks where saves are put, how they are named and which leftover temporary files are swept
 * away. Each test runs against a fixture that points the save root into a temporary home and
 * freezes the local clock, so paths and time-based names are predictable. Both the folder source
 * and the clock are shared state outside the fixture, replaced before a test and reset after it.
 * Expected paths are built in engine form with backslashes and converted only when the real file
 * system is asked about them.
 */
#include "kernel/save_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/abandoned_temporaries.h"
#include "kernel/log_file.h"
#include "kernel/writable_folders.h"
#include "platform/system/local_time.h"
#include "tests/fixtures/process_ids.h"
#include "tests/fixtures/temp_home.h"

namespace save_folders_test {

namespace fs = std::filesystem;

// The third value is the day of the week, Monday as 1, so the day of the month is the 9 after it.
// In a save name this reads 20170109080503; the 250 milliseconds do not appear.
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
        // The source captures this fixture, so TearDown must clear it before folders is destroyed.
        SetCurrentSpecialFolderSource([this] { return &folders; });
        platform::SetLocalTimeSourceForTesting(&NinthOfJanuary);
    }
    void TearDown() override {
        platform::SetLocalTimeSourceForTesting(nullptr);
        SetCurrentSpecialFolderSource(nullptr);
    }

    std::string Root() const { return folders.GetFilePath(""); }
    // The unnamed stream closes at the end of the statement, so the file is on disk when this
    // returns. It creates no directories; the parent must already exist.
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
    // The order matters: the three lookups run while no folder has been made, then two rows create
    // theirs. Id 5 shows a further list id landing in SAVEDATA. AUTOSAVE is only looked up, so it
    // must still be absent at the end.
    const Case cases[] = {
        {kQuickSaveListId, false, "QUICKSAVE"},
        {kAutoSaveListId, false, "AUTOSAVE"},
        {kNormalSaveListId, false, "SAVEDATA"},
        {5, true, "SAVEDATA"},
        {kQuickSaveListId, true, "QUICKSAVE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + std::string(c.create ? " made" : " looked up"));
        // Sampled before the call, because a lookup must leave the folder as it was, whether
        // present or absent.
        const bool existed = fs::is_directory(Os(Root() + c.folder));
        EXPECT_EQ(GetSaveFolder(c.listId, c.create), Root() + c.folder);
        EXPECT_EQ(fs::is_directory(Os(Root() + c.folder)), existed || c.create);
    }
    EXPECT_FALSE(fs::exists(Os(Root() + "AUTOSAVE")));
}

TEST_F(SaveFoldersTest, NormalNamesTakeTheFirstFreeDigitOfTheSecond) {
    const std::string folder = Root() + "SAVEDATA\\";
    // The clock stands still, so only the files already there move the digit on: with ...030.sav
    // on disk the next name is ...031.sav. Without the Touch each pass would get digit 0 again.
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

// The temporaries a killed writer left go when the folders are made: in the
// three folders and in the root, where the global data is written. Those of
// a process still running stay (another instance's write in progress, however
// long it takes), unless older than a day; the old names without a process
// id go when written before the program started.
TEST_F(SaveFoldersTest, CreatingTheFoldersRemovesOnlyAbandonedTemporaryFiles) {
    // This first call only makes the folders so that files can be planted in them; the second call
    // below does the sweep under test.
    CreateSaveFolders();
    for (const char* folder : {"SAVEDATA", "QUICKSAVE", "AUTOSAVE"}) EXPECT_TRUE(fs::is_directory(Os(Root() + folder)));
    const std::string running = process_ids::Text(process_ids::Running());
    const std::string ended = process_ids::Text(process_ids::Ended());
    struct Case {
        std::string name;  // below the save root
        std::chrono::hours age;
        bool gone;
    };
    const std::chrono::hours now{0};
    const std::chrono::hours hour{1};
    const std::chrono::hours days{48};
    // Without a process id the age decides: an hour old goes, fresh stays. An ended process's file
    // goes even when fresh, and a running one's goes only at 48 hours, past the one-day limit.
    // old.sav lacks the temporary ending, so age does not matter.
    const Case cases[] = {
        {"SAVEDATA/x.sav.tmp$", hour, true},
        {"AUTOSAVE/auto.sav.tmp$", hour, true},
        {"gsave.dat.tmp$", hour, true},
        {"SAVEDATA/y.sav.tmp$", now, false},
        {"SAVEDATA/x.sav." + ended + "-7.tmp$", now, true},
        {"QUICKSAVE/qsave01.sav." + ended + "-1.tmp$", hour, true},
        {"gsave.dat." + ended + "-3.tmp$", now, true},
        {"SAVEDATA/x.sav." + running + "-1.tmp$", hour, false},
        {"gsave.dat." + running + "-2.tmp$", now, false},
        {"AUTOSAVE/auto.sav." + running + "-4.tmp$", days, true},
        {"SAVEDATA/old.sav", days, false},
    };
    for (const Case& c : cases) {
        const std::string path = Os(Root() + c.name);
        std::ofstream(path) << "half";
        // The stream above is already closed, so no late write can refresh the time set here.
        fs::last_write_time(path, fs::file_time_type::clock::now() - c.age);
    }
    const std::string normal = Os(Root() + "SAVEDATA/");
    fs::create_directory(normal + "folder.tmp$");
    const std::string elsewhere = Os(Root() + "QUICKSAVE/elsewhere.dat");
    std::ofstream(elsewhere) << "x";
    // An old target means that a sweep judging the link by the file behind it would see something
    // two days old.
    fs::last_write_time(elsewhere, fs::file_time_type::clock::now() - days);
    fs::create_symlink(elsewhere, normal + "link.tmp$");

    CreateSaveFolders();
    for (const Case& c : cases) EXPECT_EQ(fs::exists(Os(Root() + c.name)), !c.gone) << c.name;
    EXPECT_TRUE(fs::is_directory(normal + "folder.tmp$"));
    EXPECT_TRUE(fs::is_symlink(normal + "link.tmp$")) << "a link is never followed or removed";
    EXPECT_TRUE(fs::exists(elsewhere));
}

// The writer's process id is read back from the names the writer gives;
// anything else has none.
TEST_F(SaveFoldersTest, TheOwnerOfATemporaryIsReadFromItsName) {
    // An owner of 0 means none. 4294967295 is the largest 32-bit id, and one more must give 0
    // rather than wrap. The id needs a dot before it and digits after its hyphen, and the name
    // must end in .tmp$ in full.
    const std::pair<const char*, unsigned> cases[] = {
        {"save20170109080503.sav.4242-7.tmp$", 4242},
        {"gsave.dat.1-1.tmp$", 1},
        {"qsave01.sav.4294967295-12.tmp$", 4294967295u},
        {"x.sav.4294967296-1.tmp$", 0},
        {"x.sav.tmp$", 0},
        {"x.sav.-7.tmp$", 0},
        {"x.sav.42-.tmp$", 0},
        {"x.sav42-7.tmp$", 0},
        {"x.sav.42-7.tmp", 0},
        {"4242-7.tmp$", 0},
    };
    for (const auto& [name, owner] : cases) EXPECT_EQ(TemporaryOwner(name), owner) << name;
}

TEST_F(SaveFoldersTest, WithoutASaveRootNothingIsNamedOrMade) {
    KLibSpecialFolder none;
    // Replaces the fixture's source with one that refers to a local, so it has to be cleared
    // before this test body ends, ahead of TearDown.
    SetCurrentSpecialFolderSource([&none] { return &none; });
    CreateSaveFolders();
    EXPECT_EQ(GetSaveFolder(kNormalSaveListId, true), "");
    EXPECT_EQ(GetQuickSaveFolder(true), "");
    EXPECT_EQ(GetAutoSaveFolder(true), "");
    EXPECT_EQ(MakeNormalSaveFileName(), "");
    // With an empty root, joining the folder name would give a relative path, so a stray folder
    // would turn up in the working directory.
    EXPECT_FALSE(fs::exists("SAVEDATA"));
    SetCurrentSpecialFolderSource(nullptr);
    EXPECT_EQ(GetSaveFolder(kNormalSaveListId, true), "") << "no special folder at all";
}

}  // namespace save_folders_test

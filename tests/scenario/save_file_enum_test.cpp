// Save records and the walks over the save folders: which files count as
// saves (the header check with and without a player), their dates in local
// time, the information read on first use and rewritten in place, and what
// each enumerator yields in which order; the save system's date value.
#include "scenario/save_file_enum.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kernel/save_folders.h"
#include "platform/files/file_facts.h"
#include "platform/system/local_time.h"
#include "scenario/save_image.h"
#include "scenario/scenario_player.h"
#include "tests/scenario/scenario_test_support.h"

namespace save_file_enum_test {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

// The fields run year, month, day of week, day, hour, minute, second, milliseconds, so this is
// Monday 9 January 2017, 08:05:03.000. It is the moment that the digits in the save names below
// spell out.
platform::LocalDateTime g_now{2017, 1, 1, 9, 8, 5, 3, 0};
platform::LocalDateTime Now() { return g_now; }

using save_test_files::Os;
using save_test_files::ReadAll;
using save_test_files::SavingPlayer;
using save_test_files::StartSavingPlayer;

// Truncation drops whatever the file held, so a shorter byte list really leaves a shorter file and
// an empty list leaves an empty one.
void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(Os(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The process's time zone for one test, put back afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        // The value is copied because the pointer from getenv may not survive the setenv that
        // follows.
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", zone, 1);
        // The C library takes up a changed TZ when tzset is called, both here and in the
        // destructor.
        tzset();
    }
    ~ZoneScope() {
        // An unset TZ and an empty one mean different things, so the variable is removed when
        // there was none before.
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

class SaveFileEnumTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // The clock is a global that outlives each test, so it is set back here before it is
        // installed as the time source.
        g_now = {2017, 1, 1, 9, 8, 5, 3, 0};
        platform::SetLocalTimeSourceForTesting(&Now);
        systemRoot->SetString("app/name", "brightkettle");
        systemRoot->SetString("app/productname_a", "BrightKettleTrial1");
        CreateSaveFolders();
        // The folder strings keep the backslash as their separator. Calls into the standard
        // library pass such paths through Os first, while the save code gets them as they are.
        normal = GetSaveFolder(kNormalSaveListId, false) + "\\";
        quick = GetQuickSaveFolder(false) + "\\";
        automatic = GetAutoSaveFolder(false) + "\\";
        player = StartSavingPlayer(systemRoot.Get());
        ASSERT_TRUE(player);
        SetSaveApplicationName("brightkettle");
    }
    void TearDown() override {
        // The global player pointer is cleared before the fixture drops its own reference below,
        // so that it cannot outlive the player.
        SetScenarioPlayerForTests(nullptr);
        SetSaveApplicationName("");
        platform::SetLocalTimeSourceForTesting(nullptr);
        player.Reset();
        ScenarioTest::TearDown();
    }

    // Returns the path so that a test can save and name the expected file in one expression. With
    // no data name the header carries the default, "SaveData".
    std::string Save(const std::string& path, const char* dataName = nullptr) {
        EXPECT_EQ(player->SaveToFile(path.c_str(), dataName), S_OK) << path;
        return path;
    }
    // A save whose bytes are then damaged: cut to a length, or a checksum
    // byte changed.
    std::string Damaged(const std::string& path, const std::string& how) {
        // The damage starts from a complete save, so the one change made below is the only reason
        // for the file to be refused.
        Save(path);
        Bytes bytes = ReadAll(path);
        // Flipping one bit guarantees a different checksum, whatever the old byte was. Any other
        // word must be a decimal length, since std::stoul throws on text that is not a number.
        if (how == "checksum")
            bytes[klib_scenario::kSaveChecksumAt] ^= 1;
        else
            bytes.resize(std::stoul(how));
        WriteAll(path, bytes);
        return path;
    }
    // Runs the enumerator to its end, so it has nothing left to yield afterwards. It suits the
    // enumerators that hand out save records; the picture enumerator hands out plain strings and
    // is collected in its own test.
    template <class Enum>
    static std::vector<std::string> Paths(Enum& files) {
        std::vector<std::string> paths;
        files.ForEach([&paths](AVGSaveFileInfo& save) { paths.push_back(save.GetPath()); });
        return paths;
    }

    std::string normal;
    std::string quick;
    std::string automatic;
    ref_ptr<SavingPlayer> player;
};

TEST(AvgDateTimeTest, MovesComparesAndConvertsOneMoment) {
    // POSIX zone offsets count westward, so JST-9 is nine hours ahead of UTC. The zone has no
    // summer time to disturb the sums.
    ZoneScope zone("JST-9");
    // The day of week goes in as 0 and must come back as 1, so it is worked out from the date and
    // not copied from the input.
    const AvgDateTime start(platform::LocalDateTime{2017, 1, 0, 9, 8, 5, 3, 250});
    EXPECT_EQ(start.Calendar().dayOfWeek, 1) << "9 January 2017 is a Monday";

    struct Case {
        const char* what;
        std::int32_t hours, minutes, seconds;
        bool subtract;
        platform::LocalDateTime expected;
    };
    // From Monday 08:05:03.250, 25 hours lead to Tuesday 10 January 09:05:03. Nine days back,
    // given purely as 777600 seconds, reach Saturday 31 December 2016. Adding 59:57 to 08:05:03
    // gives exactly 09:05:00. The 250 milliseconds survive each move.
    const Case cases[] = {
        {"a day and an hour", 25, 0, 0, false, {2017, 1, 2, 10, 9, 5, 3, 250}},
        {"across the year", 0, 0, 9 * 24 * 3600, true, {2016, 12, 6, 31, 8, 5, 3, 250}},
        {"minutes carry", 0, 59, 57, false, {2017, 1, 1, 9, 9, 5, 0, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AvgDateTime moved = start;
        if (c.subtract)
            moved.Subtract(c.hours, c.minutes, c.seconds);
        else
            moved.Add(c.hours, c.minutes, c.seconds);
        const platform::LocalDateTime& got = moved.Calendar();
        EXPECT_EQ((std::vector<int>{got.year, got.month, got.dayOfWeek, got.day, got.hour, got.minute, got.second,
                                    got.milliseconds}),
                  (std::vector<int>{c.expected.year, c.expected.month, c.expected.dayOfWeek, c.expected.day,
                                    c.expected.hour, c.expected.minute, c.expected.second,
                                    c.expected.milliseconds}));
        EXPECT_EQ(moved.Compare(start), c.subtract ? -1 : 1);
        EXPECT_EQ(start.Compare(moved), c.subtract ? 1 : -1);
    }
    // A trip through the file time and back must lose nothing, the milliseconds included.
    EXPECT_EQ(start.Compare(AvgDateTime(start.FileTime())), 0);

    AvgDateTime universal = start;
    universal.ToUniversal();
    // 08:05 on the 9th less nine hours is 23:05 on the 8th, so the day has to change along with
    // the hour.
    EXPECT_EQ(universal.Calendar().hour, 23) << "Tokyo is nine hours ahead";
    EXPECT_EQ(universal.Calendar().day, 8);
    universal.ToLocal();
    EXPECT_EQ(universal.Compare(start), 0);
}

TEST_F(SaveFileEnumTest, DamagedFilesAreInvalidWithOrWithoutAPlayer) {
    const std::string good = Save(normal + "save201701090805030.sav");
    struct Case {
        std::string path;
        bool valid;
    };
    // The lengths fail in different ways: 0 has no header, 300 ends among the names, and 611 keeps
    // everything the checksum covers but lacks the header's end, so only its length gives it away.
    // The last two cases are a file that does not exist and an empty path.
    const Case cases[] = {
        {good, true},
        {Damaged(normal + "save201701090805031.sav", "0"), false},
        {Damaged(normal + "save201701090805032.sav", "300"), false},
        {Damaged(normal + "save201701090805033.sav", "611"), false},
        {Damaged(normal + "save201701090805034.sav", "checksum"), false},
        {normal + "save201701090805035.sav", false},
        {"", false},
    };
    for (bool withPlayer : {true, false}) {
        // Validity must come out the same in both passes. The player decides only whether the
        // setters can write.
        SetScenarioPlayerForTests(withPlayer ? player.Get() : nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path + (withPlayer ? " with a player" : " without one"));
            // Read afresh for each case, because the pass with a player has already rewritten the
            // good save by the time the second pass starts.
            const Bytes before = ReadAll(c.path);
            AVGSaveFileInfo save(c.path);
            EXPECT_EQ(save.IsValid(), c.valid);
            EXPECT_EQ(CheckSaveHeader(c.path), c.valid);
            save.SetStar(3);
            save.SetGameName("別の名前");
            EXPECT_EQ(ReadAll(c.path) != before, c.valid && withPlayer)
                << "an invalid record, or one without a player, writes nothing";
        }
    }
    SetScenarioPlayerForTests(nullptr);
    // Without a player, the header's application name is compared with the one set here, so the
    // same intact file stops being a save of this game.
    SetSaveApplicationName("another game");
    EXPECT_FALSE(AVGSaveFileInfo(good).IsValid()) << "another game's application name";
}

TEST_F(SaveFileEnumTest, NameAndStarsAreRewrittenInPlaceAndReadAgainOnReload) {
    const std::string path = Save(normal + "save201701090805030.sav");
    AVGSaveFileInfo save(path);
    ASSERT_TRUE(save.IsValid());
    EXPECT_EQ(save.GetGameName(), "");
    EXPECT_EQ(save.GetStar(), 0);
    // A save written with no name or stars still carries an information block with an empty tree.
    // That differs from a file with no block, where the tree is null.
    ASSERT_NE(save.GetSaveInfoTree(), nullptr);

    EXPECT_TRUE(save.SetGameName("第二章"));
    save.SetStar(3);
    // A second record has to read from the file, so it shows that the changes were stored and not
    // merely remembered by the first.
    AVGSaveFileInfo again(path);
    EXPECT_EQ(again.GetGameName(), "第二章");
    EXPECT_EQ(again.GetStar(), 3);
    EXPECT_TRUE(CheckSaveHeader(path)) << "the rewritten file is still a save";

    // The file replaced by another save: the record keeps what it read until
    // it is reloaded.
    const std::string other = Save(normal + "save201701090805031.sav");
    AVGSaveFileInfo(other).SetGameName("終章");
    // The rename puts the other save under the path that the existing record already knows.
    fs::rename(Os(other), Os(path));
    EXPECT_EQ(again.GetGameName(), "第二章");
    again.Reload();
    EXPECT_EQ(again.GetGameName(), "終章");
    // The other save never had stars, so 0 shows that the reload discards the old 3 and does not
    // merge the two.
    EXPECT_EQ(again.GetStar(), 0);
}

// Validity rests on the header alone, so a record can be valid and still have nothing to give.
// Text and stars then fall back to empty and 0, and the tree and thumbnail are null.
TEST_F(SaveFileEnumTest, AValidSaveWithoutInformationAnswersNothing) {
    // A header that passes, announcing no information block, and nothing after.
    std::uint8_t header[kScSaveHeaderSize];
    klib_scenario::BuildSaveHeader(header, "brightkettle", nullptr, 0, 0, 0);
    const std::string path = normal + "save201701090805030.sav";
    WriteAll(path, Bytes(header, header + kScSaveHeaderSize));
    AVGSaveFileInfo save(path);
    ASSERT_TRUE(save.IsValid());
    EXPECT_EQ(save.GetGameName(), "");
    EXPECT_EQ(save.GetStar(), 0);
    EXPECT_EQ(save.GetSaveInfoTree(), nullptr);
    EXPECT_EQ(save.GetThumbnailStream(), nullptr);
}

TEST_F(SaveFileEnumTest, FileDateIsTheLastWriteInLocalTime) {
    ZoneScope zone("JST-9");
    const std::string path = Save(normal + "save201701090805030.sav");
    std::uint64_t written = 0;
    // 23:05:03 UTC on the 8th plus nine hours is 08:05:03 on the 9th, so an answer left in UTC
    // would show the wrong day as well as the wrong hour.
    ASSERT_TRUE(platform::FileTimeOfCalendar({2017, 1, 0, 8, 23, 5, 3, 0}, written));  // UTC
    ASSERT_TRUE(platform::SetFileTimes(path, written, written));
    AVGSaveFileInfo save(path);
    EXPECT_EQ(save.GetFileName(), "save201701090805030.sav");
    const platform::LocalDateTime& date = save.GetFileDate().Calendar();
    EXPECT_EQ((std::vector<int>{date.year, date.month, date.day, date.hour, date.minute, date.second}),
              (std::vector<int>{2017, 1, 9, 8, 5, 3}));

    AVGSaveFileInfo missing(normal + "save201701090805039.sav");
    // The fixed clock makes this exact comparison possible: with no file to ask, the date is the
    // one the time source gave.
    EXPECT_EQ(missing.GetFileDate().Compare(AvgDateTime(g_now)), 0) << "the time of construction stays";
}

TEST_F(SaveFileEnumTest, NormalEnumeratorListsValidTwentyThreeCharacterNamesInOrder) {
    // Sorts first and matches the pattern, but is 24 characters long.
    Save(normal + "save201701090805030x.sav");
    // Saved in reverse order, so the expected list can only come from sorting by name and not from
    // the order of creation.
    const std::string second = Save(normal + "save201701090805031.sav");
    const std::string first = Save(normal + "save201701090805030.sav");
    Damaged(normal + "save201701090805032.sav", "611");
    Damaged(normal + "save201701090805033.sav", "checksum");
    Save(normal + "other.sav");
    // A folder with a fitting name must be passed over. Fitting means 23 characters: "save", 15
    // digits and ".sav".
    fs::create_directory(Os(normal + "save201701090805034.sav"));

    AVGNormalSaveFileEnum files;
    EXPECT_EQ(Paths(files), (std::vector<std::string>{first, second}));
    EXPECT_FALSE(files.Next()) << "an enumerator runs once";
    EXPECT_EQ(files.GetKind(), "normal");
}

// The slots are fixed names from 01 to 10, not the result of a folder search. An empty slot is
// still yielded, as an invalid record, so a slot's position always matches its number.
TEST_F(SaveFileEnumTest, QuickEnumeratorYieldsTenSlotsExistingOrNot) {
    Save(quick + "qsave03.sav");
    AVGQuickSaveFileEnum files;
    std::vector<std::string> names;
    std::vector<bool> valid;
    files.ForEach([&](AVGSaveFileInfo& save) {
        names.push_back(save.GetFileName());
        valid.push_back(save.IsValid());
    });
    EXPECT_EQ(names, (std::vector<std::string>{"qsave01.sav", "qsave02.sav", "qsave03.sav", "qsave04.sav",
                                               "qsave05.sav", "qsave06.sav", "qsave07.sav", "qsave08.sav",
                                               "qsave09.sav", "qsave10.sav"}));
    EXPECT_EQ(valid, (std::vector<bool>{false, false, true, false, false, false, false, false, false, false}));
    EXPECT_EQ(files.GetCurrent().GetPath(), "") << "an empty record after the last slot";
}

TEST_F(SaveFileEnumTest, AutomaticEnumeratorFiltersByTheHeadersDataName) {
    const std::string abort1 = Save(automatic + "abort201701090805030.sav", "abort");
    const std::string auto1 = Save(automatic + "auto201701090805030.sav", "autosave");
    // Its name says nothing about its kind, yet it must appear under "abort", because the data
    // name in the header decides.
    const std::string copied = Save(automatic + "mine.sav", "abort");
    const std::string chapter = Save(automatic + "etc201701090805030.sav", "chapter");
    Damaged(automatic + "abort201701090805031.sav", "300");

    struct Case {
        const char* kind;
        std::vector<std::string> paths;
    };
    // A null kind and an empty one both list every valid save in order of name, including the
    // "chapter" kind. The damaged file appears in none of the lists.
    const Case cases[] = {
        {"abort", {abort1, copied}},
        {"autosave", {auto1}},
        {nullptr, {abort1, auto1, chapter, copied}},
        {"", {abort1, auto1, chapter, copied}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind ? c.kind : "(no kind)");
        AVGAutoSaveFileEnum files(c.kind);
        EXPECT_EQ(Paths(files), c.paths);
        EXPECT_EQ(files.GetKind(), c.kind ? c.kind : "");
    }
    // The enumeration of a kind is the player's: without one, nothing.
    SetScenarioPlayerForTests(nullptr);
    AVGAutoSaveFileEnum withoutPlayer("abort");
    EXPECT_FALSE(withoutPlayer.Next());
}

// The extension matches in either case, and the list is in order of name. Unlike the walk over
// normal saves, this one does not look at what an entry is, so the folder old.jpg is listed too.
TEST_F(SaveFileEnumTest, PictureEnumeratorListsTheCaptureFolder) {
    const std::string captures = folders.GetScreenshotPath("");
    WriteAll(captures + "cap170109_0805030.jpg", Bytes(10, 'x'));
    WriteAll(captures + "cap170109_0805031.JPG", Bytes(10, 'x'));
    WriteAll(captures + "notes.txt", Bytes(10, 'x'));
    fs::create_directory(Os(captures + "old.jpg"));
    AVGPictureFileEnum files("jpg");
    std::vector<std::string> paths;
    files.ForEach([&paths](std::string& path) { paths.push_back(path); });
    EXPECT_EQ(paths, (std::vector<std::string>{captures + "cap170109_0805030.jpg", captures + "cap170109_0805031.JPG",
                                               captures + "old.jpg"}));
}

TEST_F(SaveFileEnumTest, WithoutASaveRootNothingIsListed) {
    // A valid save is in place first, so an empty result comes from the missing root and not from
    // an empty folder.
    Save(normal + "save201701090805030.sav");
    SetCurrentSpecialFolderSource(nullptr);
    AVGNormalSaveFileEnum normalFiles;
    AVGAutoSaveFileEnum autoFiles(nullptr);
    AVGPictureFileEnum pictures("jpg");
    EXPECT_FALSE(normalFiles.Next());
    EXPECT_FALSE(autoFiles.Next());
    EXPECT_FALSE(pictures.Next());
}

// A number, a missing path and a null tree all give null, so a caller can tell "no text here" from
// an empty text. The last check guards against a lookup that creates the node it was asked for.
TEST(GetStringDataByPathTest, OnlyTextValuesAnswer) {
    ref_ptr<KLibCDBNode> tree = ref_ptr<KLibCDBNode>::New();
    tree->SetString("game/name", "名前");
    tree->SetLong("game/star", 2);
    EXPECT_NE(GetStringDataByPath(tree.Get(), "game/name"), nullptr);
    EXPECT_EQ(GetStringDataByPath(tree.Get(), "game/star"), nullptr);
    EXPECT_EQ(GetStringDataByPath(tree.Get(), "game/missing"), nullptr);
    EXPECT_EQ(GetStringDataByPath(nullptr, "game/name"), nullptr);
    EXPECT_EQ(tree->GetData("game/missing"), nullptr) << "reading made nothing";
}

}  // namespace save_file_enum_test

#include "kernel/writable_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/os_version.h"
#include "platform/desktop/process.h"
#include "platform/desktop/spawn.h"
#include "platform/message_boxes/message_box.h"
#include "tests/fixtures/temp_home.h"

namespace {

const char kMaker[] = "Pellam Soft";
const char kProduct[] = "ブライトケトル 体験版";

const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class SpecialFolderTest : public ::testing::Test {
protected:
    SpecialFolderTest() {
        platform::SetStartProgramHookForTesting([this](const std::vector<std::string>& argv) {
            m_started.push_back(argv);
            return true;
        });
        folders.SetNames(kMaker, kProduct);
    }
    ~SpecialFolderTest() override {
        platform::SetStartProgramHookForTesting(nullptr);
        OSVersionInfo::SetAnswerForTesting(std::nullopt);
    }

    // The engine (CP932) form of a folder in the temporary root.
    std::string InRoot(const std::string& relative) const { return temp.Root() + "\\" + relative; }

    void MakeFile(const std::string& utf8Path) { std::ofstream(utf8Path) << "x"; }

    TempHome temp;
    KLibSpecialFolder folders;
    std::vector<std::vector<std::string>> m_started;
};

TEST_F(SpecialFolderTest, NoKindMeansNoSaveFolder) {
    folders.SetBaseKind(KLibSpecialFolder::kGiven, InRoot("given").c_str());
    folders.SetNames(kMaker, kProduct);
    EXPECT_EQ(folders.GetBaseKind(), KLibSpecialFolder::kNone);
    EXPECT_EQ(folders.GetFilePath(""), "");
    EXPECT_EQ(folders.GetFilePath("save.dat"), "");
    EXPECT_EQ(folders.OpenSaveFolder(nullptr), E_FAIL);
    EXPECT_EQ(folders.GetScreenshotPath("shot.png"), "shot.png");
    EXPECT_TRUE(m_started.empty());
}

TEST_F(SpecialFolderTest, EachKindBuildsItsFolder) {
    TempHome::Set("XDG_DATA_HOME", temp.Root() + "/data");
    const std::string home = temp.Home();
    struct Case {
        std::int32_t kind;
        std::string engineFolder;  // CP932, with the trailing separator
        std::string osFolder;      // UTF-8
    };
    const Case cases[] = {
        {KLibSpecialFolder::kMyGames, home + "/Documents\\My Games\\Pellam Soft\\ブライトケトル 体験版\\",
         home + "/Documents/My Games/Pellam Soft/" + Utf8(u8"ブライトケトル 体験版")},
        {KLibSpecialFolder::kSavedGames, temp.Root() + "/data\\Pellam Soft\\ブライトケトル 体験版\\",
         temp.Root() + "/data/Pellam Soft/" + Utf8(u8"ブライトケトル 体験版")},
        {KLibSpecialFolder::kGiven, InRoot("given\\"), temp.Root() + "/given"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(folders.SetBaseKind(c.kind, InRoot("given").c_str())) << c.kind;
        EXPECT_EQ(folders.GetBaseKind(), c.kind);
        EXPECT_EQ(folders.GetFilePath("save.dat"), c.engineFolder + "save.dat");
        EXPECT_EQ(folders.GetFilePath(nullptr), c.engineFolder);
        EXPECT_TRUE(std::filesystem::is_directory(c.osFolder)) << c.osFolder;
        EXPECT_EQ(folders.GetScreenshotPath("shot.png"), c.engineFolder + "screenshot\\shot.png");
        EXPECT_TRUE(std::filesystem::is_directory(c.osFolder + "/screenshot")) << c.osFolder;
    }
}

TEST_F(SpecialFolderTest, SavedGamesFallBackToMyGamesBeforeVista) {
    OSVersionInfo::SetAnswerForTesting(OSVersionInfo::Answer{1, 51});
    KLibSpecialFolder old;
    old.SetNames(kMaker, kProduct);
    std::string path = "stale";
    EXPECT_FALSE(old.GetSavedGamesPath(path));
    EXPECT_EQ(path, "");
    EXPECT_FALSE(old.IsKindAvailable(KLibSpecialFolder::kSavedGames));
    EXPECT_EQ(old.GetDefaultKind(), KLibSpecialFolder::kMyGames);
    ASSERT_TRUE(old.SetBaseKind(KLibSpecialFolder::kSavedGames, nullptr));
    EXPECT_EQ(old.GetBaseKind(), KLibSpecialFolder::kMyGames);
}

TEST_F(SpecialFolderTest, DefaultKindTakesTheFirstObtainableFolder) {
    const std::string unnamable = temp.Root() + "/" + Utf8(u8"😀");
    struct Case {
        bool dataUsable, homeUsable;
        std::int32_t expected;
    };
    const Case cases[] = {{true, true, 2}, {false, true, 1}, {false, false, 3}};
    for (const Case& c : cases) {
        TempHome::Set("XDG_DATA_HOME", c.dataUsable ? temp.Root() + "/data" : unnamable);
        TempHome::Set("HOME", c.homeUsable ? temp.Home() : unnamable);
        EXPECT_EQ(folders.GetDefaultKind(), c.expected);
        EXPECT_EQ(folders.IsKindAvailable(KLibSpecialFolder::kSavedGames), c.dataUsable);
        EXPECT_EQ(folders.IsKindAvailable(KLibSpecialFolder::kMyGames), c.homeUsable);
        EXPECT_FALSE(folders.IsKindAvailable(KLibSpecialFolder::kGiven));
    }
}

TEST_F(SpecialFolderTest, UnmakeableChoiceKeepsThePreviousOne) {
    MakeFile(temp.Root() + "/file");
    ASSERT_TRUE(folders.SetBaseKind(KLibSpecialFolder::kGiven, InRoot("first").c_str()));
    for (const std::string& bad : {InRoot("file\\sub"), InRoot("file"), std::string("/proc/engine-test-no-folder")}) {
        EXPECT_FALSE(folders.SetBaseKind(KLibSpecialFolder::kGiven, bad.c_str())) << bad;
        EXPECT_EQ(folders.GetBaseKind(), KLibSpecialFolder::kGiven);
        EXPECT_EQ(folders.GetFilePath("a"), InRoot("first\\a"));
    }
    // An unobtainable system folder is refused the same way.
    TempHome::Set("HOME", temp.Root() + "/" + Utf8(u8"😀"));
    EXPECT_FALSE(folders.SetBaseKind(KLibSpecialFolder::kMyGames, nullptr));
    EXPECT_EQ(folders.GetFilePath("a"), InRoot("first\\a"));
}

TEST_F(SpecialFolderTest, ExistingFolderCountsAsMade) {
    std::filesystem::create_directories(temp.Root() + "/there/screenshot");
    EXPECT_TRUE(KLibSpecialFolder::CreateFolderTree(InRoot("there")));
    ASSERT_TRUE(folders.SetBaseKind(KLibSpecialFolder::kGiven, InRoot("there").c_str()));
    EXPECT_EQ(folders.GetScreenshotPath("s.png"), InRoot("there\\screenshot\\s.png"));
}

TEST_F(SpecialFolderTest, UnmakeableScreenshotFolderGivesTheBareName) {
    std::filesystem::create_directories(temp.Root() + "/saves");
    MakeFile(temp.Root() + "/saves/screenshot");
    ASSERT_TRUE(folders.SetBaseKind(KLibSpecialFolder::kGiven, InRoot("saves").c_str()));
    EXPECT_EQ(folders.GetScreenshotPath("s.png"), "s.png");
}

TEST_F(SpecialFolderTest, AppDataFolderOrBareName) {
    const std::string expected = temp.Home() + "/.config\\Pellam Soft\\ブライトケトル 体験版\\config.cfg";
    EXPECT_EQ(folders.GetAppDataFilePath("config.cfg"), expected);
    EXPECT_TRUE(std::filesystem::is_directory(temp.Home() + "/.config/Pellam Soft/" + Utf8(u8"ブライトケトル 体験版")));

    MakeFile(temp.Root() + "/file");
    TempHome::Set("XDG_CONFIG_HOME", temp.Root() + "/file");  // cannot hold folders
    EXPECT_EQ(folders.GetAppDataFilePath("config.cfg"), "config.cfg");
    TempHome::Set("XDG_CONFIG_HOME", temp.Root() + "/" + Utf8(u8"😀"));
    TempHome::Set("HOME", temp.Root() + "/" + Utf8(u8"😀"));
    EXPECT_EQ(folders.GetAppDataFilePath("config.cfg"), "config.cfg");
}

TEST_F(SpecialFolderTest, LogFolderIsAFolderOrNothing) {
    MakeFile(temp.Root() + "/file");
    std::filesystem::create_directories(temp.Root() + "/logs");
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {InRoot("logs"), InRoot("logs\\")},
        {InRoot("logs\\"), InRoot("logs\\")},
        {InRoot("new"), InRoot("new\\")},
        {InRoot("file"), ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        folders.SetLogFolder(InRoot("previous"));
        folders.SetLogFolder(c.path);
        EXPECT_EQ(folders.GetLogFolder(), c.expected) << c.path;
    }
    EXPECT_EQ(folders.GetLogFilePath("device.log"), "");
    folders.SetLogFolder(InRoot("new"));
    EXPECT_EQ(folders.GetLogFilePath("device.log"), InRoot("new\\device.log"));
    EXPECT_TRUE(std::filesystem::is_directory(temp.Root() + "/new"));
}

// "ソ" and "表" end in the byte of "\": they still need a separator.
TEST(PathSeparatorTest, TrailByteIsNoSeparator) {
    struct Case {
        std::string path, expected;
    };
    const Case cases[] = {
        {"", ""},           {"a", "a\\"},         {"a\\", "a\\"},     {"a/", "a/"},
        {"ソ", "ソ\\"},     {"a\\表", "a\\表\\"}, {"ソ\\", "ソ\\"},   {"\x83", "\x83\\"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        AppendPathSeparator(path);
        EXPECT_EQ(path, c.expected) << c.path;
    }
}

TEST_F(SpecialFolderTest, FolderEndingInTrailByteKeepsItsFiles) {
    ASSERT_TRUE(folders.SetBaseKind(KLibSpecialFolder::kGiven, InRoot("ソ").c_str()));
    EXPECT_EQ(folders.GetFilePath("a.dat"), InRoot("ソ\\a.dat"));
    folders.SetLogFolder(InRoot("表"));
    EXPECT_EQ(folders.GetLogFilePath("system.log"), InRoot("表\\system.log"));
    EXPECT_TRUE(std::filesystem::is_directory(temp.Root() + "/" + Utf8(u8"表")));
}

TEST_F(SpecialFolderTest, DotPrefixMeansTheProgramFolder) {
    const std::string name = std::filesystem::path(temp.Root()).filename().string();  // unique
    const std::string programFolder = platform::ExecutableFolder();  // ASCII in the build tree
    ASSERT_FALSE(programFolder.empty());
    EXPECT_TRUE(KLibSpecialFolder::CreateFolderTree(".\\" + name + "\\b"));
    EXPECT_TRUE(KLibSpecialFolder::CreateFolderTree("./" + name + "/c"));
    EXPECT_TRUE(std::filesystem::is_directory(programFolder + name + "/b"));
    EXPECT_TRUE(std::filesystem::is_directory(programFolder + name + "/c"));
    EXPECT_TRUE(KLibSpecialFolder::CreateFolderTree(".\\"));
    std::filesystem::remove_all(programFolder + name);
}

TEST_F(SpecialFolderTest, OpenerGetsTheAbsoluteFolderOnly) {
    MakeFile(temp.Root() + "/file");
    std::filesystem::create_directories(temp.Root() + "/open me");
    EXPECT_FALSE(OpenFolderInExplorer(nullptr, ""));
    EXPECT_FALSE(OpenFolderInExplorer(nullptr, InRoot("file")));
    EXPECT_FALSE(OpenFolderInExplorer(nullptr, InRoot("missing")));
    EXPECT_TRUE(m_started.empty());

    EXPECT_TRUE(OpenFolderInExplorer(nullptr, InRoot("open me")));
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::create_directories("engine-test-relative");
    EXPECT_TRUE(OpenFolderInExplorer(nullptr, "engine-test-relative"));
    std::filesystem::remove("engine-test-relative");
    const std::vector<std::vector<std::string>> expected = {
        {"xdg-open", temp.Root() + "/open me"}, {"xdg-open", cwd + "/engine-test-relative"}};
    EXPECT_EQ(m_started, expected);
}

TEST_F(SpecialFolderTest, OpenSaveAndScreenshotFolders) {
    ASSERT_TRUE(folders.SetBaseKind(KLibSpecialFolder::kGiven, InRoot("saves").c_str()));
    EXPECT_EQ(folders.OpenSaveFolder(nullptr), S_OK);
    EXPECT_EQ(folders.OpenScreenshotFolder(nullptr), S_OK);
    const std::vector<std::vector<std::string>> expected = {{"xdg-open", temp.Root() + "/saves/"},
                                                            {"xdg-open", temp.Root() + "/saves/screenshot/"}};
    EXPECT_EQ(m_started, expected);
}

// A folder that does not open is told in a box that names the reason and
// the folder; one that opens shows none.
TEST_F(SpecialFolderTest, AFolderThatDoesNotOpenIsToldInABox) {
    struct Case {
        const char* name;
        const char* folder;  // in the root; made unless missing
        bool openerStarts;
        const char* reason;  // null: no box
    };
    const Case cases[] = {
        {"opened", "open me", true, nullptr},
        {"no opener", "open me", false, "フォルダーを開くプログラム (xdg-open) が見つかりません。"},
        {"missing", "missing", true, "フォルダーがありません。"},
    };
    std::filesystem::create_directories(temp.Root() + "/open me");
    for (const Case& c : cases) {
        platform::SetStartProgramHookForTesting([&](const std::vector<std::string>&) { return c.openerStarts; });
        platform::ClearRecordedMessageBoxes();
        EXPECT_EQ(OpenFolderInExplorer(nullptr, InRoot(c.folder)), c.reason == nullptr) << c.name;
        const std::vector<platform::MessageBoxCall> boxes = platform::RecordedMessageBoxes();
        if (!c.reason) {
            EXPECT_TRUE(boxes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].caption, "フォルダーを開く");
        EXPECT_EQ(boxes[0].text, std::string("フォルダーを開けませんでした。\n") + c.reason + "\n" + temp.Root() + "/" +
                                     c.folder)
            << c.name;
    }
}

}  // namespace

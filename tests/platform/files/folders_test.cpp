/*
 * Checks where the engine's folders are found, how folder trees are made and how a folder or
 * document is handed to the desktop's opener. The cases steer the code through HOME, the XDG
 * variables, PATH and a user-dirs.dirs file, all pointed into a temporary home. Folder lookups
 * return CP932 text ending in "\", or nothing when the name cannot make the trip back, while
 * checks on disk use UTF-8. Plain string literals with Japanese text must therefore be compiled as
 * CP932, and u8 literals supply the UTF-8 side. The opener is either replaced by a hook that
 * records its arguments or played by small scripts.
 */
#include "platform/files/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/spawn.h"
#include "tests/fixtures/temp_home.h"

namespace {

// Engine (CP932) form of an ASCII folder.
std::string Engine(const std::string& asciiFolder) { return asciiFolder + "\\"; }

// u8 literals have type char8_t in C++20, which does not convert to std::string. Reading the same
// bytes through char is allowed and changes nothing.
const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class FoldersTest : public ::testing::Test {
protected:
    // Opening the stream truncates the file, so a second call in the same test replaces the
    // earlier content. The file lies in the default config home and is not the one read once
    // XDG_CONFIG_HOME points elsewhere.
    void WriteUserDirs(const std::string& content) {
        std::filesystem::create_directories(temp.Home() + "/.config");
        std::ofstream(temp.Home() + "/.config/user-dirs.dirs") << content;
    }

    TempHome temp;
};

// The separators inside the path stay "/"; only the closing one that Engine adds is "\".
TEST_F(FoldersTest, DefaultsLieUnderHome) {
    EXPECT_EQ(platform::DocumentsFolder(), Engine(temp.Home() + "/Documents"));
    EXPECT_EQ(platform::DataHomeFolder(), Engine(temp.Home() + "/.local/share"));
    EXPECT_EQ(platform::ConfigHomeFolder(), Engine(temp.Home() + "/.config"));
}

TEST_F(FoldersTest, XdgVariablesCountOnlyWhenAbsolute) {
    struct Case {
        std::string value;
        bool used;
    };
    // The value with a trailing "/" must give the same folder as the one without, not a doubled
    // separator. Empty, relative and "~" values fall back to the default under home, since nothing
    // expands the "~".
    const Case cases[] = {{temp.Root() + "/data", true}, {temp.Root() + "/data/", true}, {"", false},
                          {"relative/data", false}, {"~/data", false}};
    for (const Case& c : cases) {
        TempHome::Set("XDG_DATA_HOME", c.value);
        TempHome::Set("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ(platform::DataHomeFolder(), Engine(c.used ? temp.Root() + "/data" : temp.Home() + "/.local/share"))
            << c.value;
        EXPECT_EQ(platform::ConfigHomeFolder(), Engine(c.used ? temp.Root() + "/data" : temp.Home() + "/.config"))
            << c.value;
    }
}

TEST_F(FoldersTest, DocumentsComeFromUserDirs) {
    struct Case {
        std::string file;
        std::string expected;  // UTF-8, without the trailing separator
    };
    const std::string home = temp.Home();
    // An entry counts when the key matches exactly and the quoted value is absolute or starts with
    // "$HOME" as a whole word; "$HOMEX" does not qualify. A backslash escape inside the quotes is
    // resolved, and of two valid entries the later wins, so "a" then "b" gives "b". Every rejected
    // form ends in the default Documents folder.
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home + "/Dokumente"},
        {"# comment\n  XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", home + "/My \"Docs\""},
        {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", home + "/b"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/d\"\n", home + "/d"},
        {"XDG_DOCUMENTS_DIR=\"docs\"\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOMEX/docs\"\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIRX=\"$HOME/x\"\n", home + "/Documents"},
        {"# XDG_DOCUMENTS_DIR=\"$HOME/x\"\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=$HOME/unquoted\n", home + "/Documents"},
        {"", home + "/Documents"},
    };
    for (const Case& c : cases) {
        WriteUserDirs(c.file);
        EXPECT_EQ(platform::DocumentsFolder(), Engine(c.expected)) << c.file;
    }
}

TEST_F(FoldersTest, UserDirsAreReadFromTheConfigHome) {
    const std::string config = temp.Root() + "/cfg";
    std::filesystem::create_directories(config);
    std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/elsewhere\"\n";
    // From here the file is looked for in this folder, while "$HOME" inside it still means the
    // home folder.
    TempHome::Set("XDG_CONFIG_HOME", config);
    EXPECT_EQ(platform::DocumentsFolder(), Engine(temp.Home() + "/elsewhere"));
}

TEST_F(FoldersTest, JapaneseNamesArriveInCp932) {
    WriteUserDirs(std::string("XDG_DOCUMENTS_DIR=\"$HOME/") + Utf8(u8"ドキュメント") + "\"\n");
    // The expected text is a plain literal, so this holds only where such literals are compiled as
    // CP932.
    EXPECT_EQ(platform::DocumentsFolder(), temp.Home() + "/ドキュメント\\");
}

// A folder the engine could not name again on its way back to the OS (no
// CP932 form, or a "\" that would become a separator) cannot be obtained.
TEST_F(FoldersTest, NamesThatDoNotSurviveCp932AreUnobtainable) {
    // In order: a character CP932 lacks, a name with a real backslash in it, and bytes that are
    // not valid UTF-8.
    for (const std::string& name : {std::string(Utf8(u8"😀")), std::string("a\\b"), std::string("\xff\xfe")}) {
        TempHome::Set("XDG_DATA_HOME", temp.Root() + "/" + name);
        EXPECT_EQ(platform::DataHomeFolder(), std::nullopt) << name;
        // The default Documents folder lies under HOME, so the bad name reaches the result that
        // way.
        TempHome::Set("HOME", temp.Root() + "/" + name);
        EXPECT_EQ(platform::DocumentsFolder(), std::nullopt) << name;
    }
}

TEST_F(FoldersTest, MakeFolderTreeMakesEveryLevel) {
    std::ofstream(temp.Root() + "/file") << "x";
    std::filesystem::create_directories(temp.Root() + "/there");
    struct Case {
        std::string path;  // CP932
        bool made;
        std::string check;  // UTF-8 folder that must exist afterwards
    };
    const std::string root = temp.Root();
    // Both separators work, mixed or trailing, and a folder already there counts as made. In CP932
    // "ソ" is 83 5C and "表" is 95 5C; the second byte equals "\", so splitting byte by byte would
    // cut these names apart. A file in the way or at the end is a failure.
    const Case cases[] = {
        {root + "\\a\\b\\c", true, root + "/a/b/c"},
        {root + "/m/n\\o\\", true, root + "/m/n/o"},
        {root + "\\there", true, root + "/there"},
        {root + "\\ソ\\表", true, root + "/" + Utf8(u8"ソ/表")},
        {root + "\\file\\sub", false, ""},
        {root + "\\file", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::MakeFolderTree(c.path), c.made) << c.path;
        if (c.made) {
            EXPECT_TRUE(std::filesystem::is_directory(c.check)) << c.check;
        }
    }
    // Relies on the loop above having made "ソ" as the parent of "表".
    EXPECT_TRUE(platform::IsFolder(root + "\\ソ"));
    EXPECT_FALSE(platform::IsFolder(root + "\\file"));
    EXPECT_TRUE(platform::PathExists(root + "\\file"));
    EXPECT_FALSE(platform::PathExists(root + "\\nothing"));
    EXPECT_FALSE(platform::IsFolder(""));
}

TEST_F(FoldersTest, OpenerGetsOneAbsoluteArgument) {
    std::vector<std::vector<std::string>> calls;
    // The hook takes the place of the real start, so no program runs. It holds a reference to
    // `calls` and must be cleared before this test returns.
    platform::SetStartProgramHookForTesting([&](const std::vector<std::string>& argv) {
        calls.push_back(argv);
        return true;
    });
    const std::string cwd = std::filesystem::current_path().string();
    // The relative path is made absolute, so a name beginning with "-" cannot be taken for an
    // option, and the blank stays inside the one argument.
    EXPECT_TRUE(platform::OpenFolderWithDesktop("-rf\\x y"));
    EXPECT_TRUE(platform::OpenFolderWithDesktop("/abs/フォルダ"));
    EXPECT_FALSE(platform::OpenFolderWithDesktop(""));
    EXPECT_TRUE(platform::OpenDocumentWithDesktop("debug.txt"));
    EXPECT_FALSE(platform::OpenDocumentWithDesktop(""));
    platform::SetStartProgramHookForTesting(nullptr);
    // Three calls for five requests: the empty paths are refused before anything is started.
    const std::vector<std::vector<std::string>> expected = {{"xdg-open", cwd + "/-rf/x y"},
                                                            {"xdg-open", std::string("/abs/") + Utf8(u8"フォルダ")},
                                                            {"xdg-open", cwd + "/debug.txt"}};
    EXPECT_EQ(calls, expected);
}

// The opener found on PATH, watched for a moment: none there, one that
// fails, one that opens and ends, and one still running when the watch ends
// (it waits for what it opened) each give their outcome.
TEST_F(FoldersTest, TheOpenersOutcomeIsTold) {
    struct Case {
        const char* name;
        const char* script;  // null: no opener on PATH
        platform::DesktopOpen outcome;
        // The exit code of an opener that ended by itself, 0 for one still running, and -1 when
        // there was none or a signal ended it.
        int status;
    };
    // PATH will hold nothing but the test's folder, so the last script names /bin/sleep in full.
    // Its four seconds have to outlast the watch, or the case would no longer test a running
    // opener.
    const Case cases[] = {
        {"none on PATH", nullptr, platform::DesktopOpen::NoOpener, -1},
        {"fails", "#!/bin/sh\nexit 4\n", platform::DesktopOpen::OpenerFailed, 4},
        {"killed", "#!/bin/sh\nkill -9 $$\n", platform::DesktopOpen::OpenerFailed, -1},
        {"opens", "#!/bin/sh\nexit 0\n", platform::DesktopOpen::Opened, 0},
        {"keeps running", "#!/bin/sh\nexec /bin/sleep 4\n", platform::DesktopOpen::Opened, 0},
    };
    const std::string bin = temp.Root() + "/bin";
    std::filesystem::create_directories(bin);
    const char* path = getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string savedPath = path ? path : "";
    setenv("PATH", bin.c_str(), 1);
    for (const Case& c : cases) {
        std::filesystem::remove(bin + "/xdg-open");
        if (c.script) {
            std::ofstream(bin + "/xdg-open") << c.script;
            // A file made by a stream has no execute permission, and without it the script could
            // not be started.
            std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        }
        const platform::DesktopOpenResult result = platform::OpenWithDesktop(temp.Root());
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        // This starts the opener a second time; the simpler call must report success for just the
        // Opened outcome.
        EXPECT_EQ(platform::OpenFolderWithDesktop(temp.Root()), c.outcome == platform::DesktopOpen::Opened) << c.name;
    }
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(platform::OpenWithDesktop("").outcome, platform::DesktopOpen::NoPath);
}

}  // namespace

// The configuration file: where it is found, what is read from it, what is
// written back, and the section/key access under it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/app.h"
#include "kernel/config_info.h"
#include "kernel/cpu.h"
#include "kernel/writable_folders.h"
#include "platform/desktop/process.h"
#include "platform/text/cp932.h"
#include "platform/text/os_path.h"
#include "tests/fixtures/temp_home.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" intact, so callers can compare saved files byte for byte. A file that
// cannot be opened gives "", the same as an empty one.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces whatever the file held and creates the folders above it first. The stream is a
// temporary, so it is flushed and closed when the statement ends, and the code under test can read
// the text straight away.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A temporary home and a temporary current folder; the process's arguments
// and the processor options are restored afterwards.
class ConfigTest : public ::testing::Test {
protected:
    // Everything that belongs to the process rather than to the fixture is saved before it is
    // changed: current folder, arguments and processor options would otherwise leak into the next
    // test.
    void SetUp() override {
        m_savedFolder = fs::current_path();
        m_savedArguments = platform::Arguments();
        m_savedThreads = GetCPU().GetOption("thread_num");
        m_savedSse = GetCPU().GetOption("enable_sse");
        // The folder has to exist before it can become the current one; current_path throws
        // otherwise.
        fs::create_directories(Work());
        fs::current_path(Work());
        // Drops the test runner's own options, so that only a test that sets one itself sees its
        // effect, such as "no3d" switching 3D off.
        SetArguments({});
        app = ref_ptr<KLibApp>::New();
        AppDescription description;
        // Maker and product become the last two folder names of UserFolder(); changing them here
        // means changing them there.
        description.maker = "Maker";
        description.product = "ブライトケトル";
        // The logical size is also the default window size, and the size limits follow from it: a
        // fifth (384 x 216) up to double (3840 x 2160).
        description.logicalWidth = 1920;
        description.logicalHeight = 1080;
        app->SetAppInfo(&description, nullptr);
    }

    // The home member is destroyed only after this has run, so the process has left the work
    // folder by then.
    void TearDown() override {
        app.Reset();
        fs::current_path(m_savedFolder);
        // The saved list already starts with the program name, so it goes back as it is, without
        // the name SetArguments puts in front. The pointers borrow from m_savedArguments, which
        // outlives the call.
        std::vector<const char*> pointers;
        for (const std::string& argument : m_savedArguments) pointers.push_back(argument.c_str());
        platform::SaveArguments(static_cast<int>(pointers.size()), pointers.data());
        GetCPU().SetOption("thread_num", m_savedThreads);
        GetCPU().SetOption("enable_sse", m_savedSse);
    }

    // Kept apart from UserFolder(), so a test can tell which of the two places a file was found in
    // or copied to.
    fs::path Work() const { return fs::path(home.Root()) / "work"; }
    // The application-data folder of this application (UTF-8 names).
    fs::path UserFolder() const {
        // The product goes to the application as CP932 bytes, while the folder on disk has a UTF-8
        // name, so the same literal is converted here.
        return fs::path(home.Home()) / ".config" / "Maker" / platform::Cp932ToUtf8("ブライトケトル");
    }

    // Puts a program name at index 0, where a real command line has one; the options follow from
    // index 1.
    static void SetArguments(const std::vector<std::string>& options) {
        std::vector<const char*> pointers{"brightkettle"};
        for (const std::string& option : options) pointers.push_back(option.c_str());
        platform::SaveArguments(static_cast<int>(pointers.size()), pointers.data());
    }

    // Loads a config.cfg in the current folder holding these lines.
    HRESULT Load(const std::string& lines) {
        // The file is written anew each time, so nothing an earlier save left in it survives. The
        // application object is not renewed, though: a test that needs untouched state makes its
        // own first.
        WriteText(Work() / "config.cfg", lines);
        return app->LoadScreenSettings("config.cfg");
    }

    // Constructed before SetUp runs, so the temporary home is already there when the application
    // is created.
    TempHome home;
    ref_ptr<KLibApp> app;

private:
    fs::path m_savedFolder;
    std::vector<std::string> m_savedArguments;
    std::string m_savedThreads;
    std::string m_savedSse;
};

// Both places hold a file, so the result shows the order of the search. A file in the current
// folder is reported by its bare name, with the folder left empty.
TEST_F(ConfigTest, TheCurrentFolderWinsAndSetsNoLogFolder) {
    WriteText(Work() / "config.cfg", "[setting]\n");
    WriteText(UserFolder() / "config.cfg", "[setting]\n");
    ConfigLocation location;
    ASSERT_EQ(app->FindConfigFile(true, &location), S_OK);
    EXPECT_EQ(location.path, "config.cfg");
    EXPECT_EQ(location.writable, 1);
    EXPECT_EQ(location.folder, "");
}

TEST_F(ConfigTest, TheUserFileIsFoundWithItsFolder) {
    WriteText(UserFolder() / "config.cfg", "[setting]\n");
    ConfigLocation location;
    ASSERT_EQ(app->FindConfigFile(true, &location), S_OK);
    // The location is written with backslashes, so it is translated to a system path before it is
    // compared.
    EXPECT_EQ(platform::ToOsPath(location.path), (UserFolder() / "config.cfg").string());
    EXPECT_EQ(location.writable, 1);
    // The folder ends in its separator, so a file name can be appended directly.
    EXPECT_EQ(location.path, location.folder + "config.cfg");
    EXPECT_EQ(location.folder.back(), '\\');
}

TEST_F(ConfigTest, TheShippedFileIsCopiedToTheUserFolder) {
    WriteText(Work() / "config.org", "[setting]\r\nscreen=full32\r\n");
    ConfigLocation location;
    ASSERT_EQ(app->FindConfigFile(true, &location), S_OK);
    EXPECT_EQ(platform::ToOsPath(location.path), (UserFolder() / "config.cfg").string());
    EXPECT_EQ(location.writable, 1);
    EXPECT_FALSE(location.folder.empty());
    // The copy is exact, line ends included.
    EXPECT_EQ(ReadText(UserFolder() / "config.cfg"), "[setting]\r\nscreen=full32\r\n");

    // Without copying allowed, nothing is found.
    fs::remove(UserFolder() / "config.cfg");
    // Finding nothing still returns S_OK, so a caller has to look at the path. The record is
    // reused from the call above, which shows that its old path and writable flag are cleared.
    ASSERT_EQ(app->FindConfigFile(false, &location), S_OK);
    EXPECT_EQ(location.path, "");
    EXPECT_EQ(location.writable, 0);
}

// A link planted where the copy goes is neither followed nor replaced: the
// shipped file is read and never written.
TEST_F(ConfigTest, AFailedCopyReadsTheShippedFileWithoutWriting) {
    WriteText(Work() / "config.org", "[setting]\n");
    fs::create_directories(UserFolder());
    const fs::path target = fs::path(home.Root()) / "elsewhere.cfg";
    // The target does not exist, so the link cannot be opened for reading, and only a copy written
    // through it would create elsewhere.cfg.
    fs::create_symlink(target, UserFolder() / "config.cfg");
    ConfigLocation location;
    ASSERT_EQ(app->FindConfigFile(true, &location), S_OK);
    EXPECT_EQ(location.path, "config.org");
    EXPECT_EQ(location.writable, 0);
    EXPECT_EQ(location.folder, "");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(ConfigTest, WithoutAUserFolderTheShippedFileIsCopiedHere) {
    WriteText(fs::path(home.Root()) / "not-a-folder", "x");
    // The configuration root now names a regular file, so no folder can be created below it.
    TempHome::Set("XDG_CONFIG_HOME", home.Root() + "/not-a-folder");
    WriteText(Work() / "config.org", "[setting]\n");
    ConfigLocation location;
    ASSERT_EQ(app->FindConfigFile(true, &location), S_OK);
    EXPECT_EQ(location.path, "config.cfg");
    EXPECT_EQ(location.writable, 1);
    EXPECT_EQ(location.folder, "");
    EXPECT_EQ(ReadText(Work() / "config.cfg"), "[setting]\n");
}

TEST_F(ConfigTest, FindNeedsARecordAndAUserFolderResolver) {
    EXPECT_EQ(app->FindConfigFile(true, nullptr), E_FAIL);
    // This application was never given SetAppInfo, so it has no maker or product to look up a user
    // folder with.
    ref_ptr<KLibApp> bare = ref_ptr<KLibApp>::New();
    ConfigLocation location;
    EXPECT_EQ(bare->FindConfigFile(true, &location), E_FAIL);
}

// A FIFO is refused at once, as a folder is: the read never waits for a
// writer.
TEST_F(ConfigTest, AFolderAFifoOrNoPathCannotBeLoaded) {
    fs::create_directories(Work() / "folder.cfg");
    // The owner may read and write the FIFO, so it is not refused for lack of permission.
    ASSERT_EQ(mkfifo((Work() / "fifo.cfg").c_str(), 0600), 0);
    const WindowPlacement before = app->GetPlacement();
    EXPECT_EQ(app->LoadScreenSettings("folder.cfg"), E_FAIL);
    EXPECT_EQ(app->LoadScreenSettings("fifo.cfg"), E_FAIL);
    EXPECT_EQ(app->LoadScreenSettings(""), E_FAIL);
    EXPECT_EQ(app->LoadScreenSettings("missing.cfg"), E_FAIL);
    EXPECT_EQ(app->GetPlacement().width, before.width);
    // A successful load turns 3D on when its key is missing, so 0 shows that a failed load does
    // not apply even the defaults.
    EXPECT_EQ(app->GetDescription().enable3D, 0);
    EXPECT_EQ(app->GetConfig().GetPath(), "");
}

TEST_F(ConfigTest, ScreenValues) {
    struct Row {
        const char* lines;
        std::uint8_t fullScreen;
        std::uint32_t bits;
    };
    // The mode name is matched without regard to case. An unknown one, such as full24, gives the
    // same as no key at all: a window at 32 bits.
    const Row rows[] = {{"[setting]\nscreen=FULL32\n", 1, 32},
                        {"[setting]\nscreen=full16\n", 1, 16},
                        {"[setting]\nscreen=full24\n", 0, 32},
                        {"[setting]\n", 0, 32},
                        {"[setting]\nscreen=Window\n", 0, 32}};
    for (const Row& row : rows) {
        // A new application for each row, so full screen from one row cannot pass for the result
        // of the next.
        app = ref_ptr<KLibApp>::New();
        ASSERT_EQ(Load(row.lines), S_OK) << row.lines;
        EXPECT_EQ(app->GetPlacement().fullScreen, row.fullScreen) << row.lines;
        EXPECT_EQ(app->GetPlacement().bitsPerPixel, row.bits) << row.lines;
    }
}

TEST_F(ConfigTest, SizeAndPositionValues) {
    struct Row {
        const char* size;
        const char* pos;
        std::int32_t width, height, x, y;
    };
    // Width and height are limited separately: "10,10" becomes 384 x 216, and a huge width is cut
    // to 3840 beside a height of 1000. If either is zero or negative, both fall back to the
    // default, as "0,500" does. Positions may be negative and stop at the 32-bit limits. In " 7 ,
    // 8" the blank before the comma ends the reading, so y stays 0; text after a number, as in
    // "720junk", is ignored.
    const Row rows[] = {
        {"10,10", "100", 384, 216, 100, 0},
        {"5000,5000", "abc", 3840, 2160, 0, 0},
        {"0,500", "-20,-30", 1920, 1080, -20, -30},
        {"-5,100", " 7 , 8", 1920, 1080, 7, 0},
        {nullptr, nullptr, 1920, 1080, 0, 0},
        {"99999999999999999999,1000", "99999999999999999999,-99999999999999999999", 3840, 1000, 2147483647,
         -2147483647 - 1},
        {"1280,720junk", "5,", 1280, 720, 5, 0},
    };
    for (const Row& row : rows) {
        std::string lines = "[setting]\n";
        if (row.size) lines += std::string("size=") + row.size + "\n";
        if (row.pos) lines += std::string("pos=") + row.pos + "\n";
        // One application serves all rows, so a missing key has to reset its value: x is 7 after
        // the fourth row and 0 again after the fifth, which has no "pos".
        ASSERT_EQ(Load(lines), S_OK) << lines;
        EXPECT_EQ(app->GetPlacement().width, row.width) << lines;
        EXPECT_EQ(app->GetPlacement().height, row.height) << lines;
        EXPECT_EQ(app->GetPlacement().x, row.x) << lines;
        EXPECT_EQ(app->GetPlacement().y, row.y) << lines;
    }
}

TEST_F(ConfigTest, SwitchesAreOnUnlessFalse) {
    struct Row {
        const char* value;
        std::uint8_t expected;
    };
    // Only the word "false" turns a switch off, in any case and with or without quotes; "0" and
    // "no" leave it on.
    const Row rows[] = {{nullptr, 1}, {"false", 0}, {"FALSE", 0}, {"0", 1}, {"\"false\"", 0}, {"no", 1}};
    for (const Row& row : rows) {
        std::string lines = "[config]\n";
        if (row.value)
            for (const char* key : {"enable_d3d", "enable_no_resolution_change", "query_on_quit",
                                    "enable_touch_support"})
                lines += std::string(key) + "=" + row.value + "\n";
        ASSERT_EQ(Load(lines), S_OK);
        const AppDescription& description = app->GetDescription();
        EXPECT_EQ(description.enable3D, row.expected) << lines;
        EXPECT_EQ(description.noResolutionChange, row.expected) << lines;
        EXPECT_EQ(description.queryOnQuit, row.expected) << lines;
        EXPECT_EQ(description.touchSupport, row.expected) << lines;
    }
}

TEST_F(ConfigTest, The3DOptionOnTheCommandLineTurns3DOffWithoutTouchingTheFile) {
    const std::string lines = "[config]\nenable_d3d=true\n";
    // Both spellings count, in any case, bare or after "/" or "-". The whole word has to match, so
    // "nod3dx" below has no effect.
    for (const char* option : {"no3d", "/NOD3D", "-NoD3D"}) {
        SetArguments({option});
        ASSERT_EQ(Load(lines), S_OK);
        EXPECT_EQ(app->GetDescription().enable3D, 0) << option;
        // The option changes only the running description. Saving keeps the file's own value, so
        // 3D is back at the next start without the option.
        app->SaveScreenSettings("config.cfg");
        EXPECT_NE(ReadText(Work() / "config.cfg").find("enable_d3d=true"), std::string::npos);
    }
    SetArguments({"nod3dx"});
    ASSERT_EQ(Load(lines), S_OK);
    EXPECT_EQ(app->GetDescription().enable3D, 1);
}

TEST_F(ConfigTest, TheWorkerCountGoesToTheProcessorService) {
    // An empty value means the same as "auto".
    ASSERT_EQ(Load("[config]\nthread_num=\n"), S_OK);
    EXPECT_EQ(GetCPU().GetOption("thread_num"), "auto");
    ASSERT_EQ(Load("[config]\nthread_num=3\n"), S_OK);
    // Three is cut to the processors there are; as many as there are reads
    // back as "auto" (on a machine of three cores or fewer).
    const std::uint32_t processors = GetCPU().GetLogicalProcessorCount();
    // With eight processors, 3 is kept and reads back as "3"; with two it is cut to 2, which is
    // all of them, and reads back as "auto".
    const std::uint32_t kept = std::min(3u, processors);
    EXPECT_EQ(GetCPU().GetOption("thread_num"), kept == processors ? "auto" : std::to_string(kept));
}

// "enable_sse" reaches the processor service as it is written; a missing key
// leaves the switch alone, and saving never writes the key.
TEST_F(ConfigTest, TheSseSwitchGoesToTheProcessorServiceAndIsNeverWritten) {
    ASSERT_EQ(Load("[config]\nenable_sse=false\n"), S_OK);
    EXPECT_FALSE(GetCPU().IsSseEnabled());
    // The switch stays off from the load before, since this file does not mention it.
    ASSERT_EQ(Load("[config]\nthread_num=2\n"), S_OK);
    EXPECT_FALSE(GetCPU().IsSseEnabled());
    app->SaveScreenSettings("config.cfg");
    EXPECT_EQ(ReadText(Work() / "config.cfg").find("enable_sse"), std::string::npos);

    // Unlike the switches in [config] above, this one is compared exactly: "False" does not turn
    // it off. The expected value is IsSseSupported(), so the test also holds on a processor
    // without SSE.
    ASSERT_EQ(Load("[config]\nenable_sse=False\n"), S_OK);
    EXPECT_EQ(GetCPU().IsSseEnabled(), GetCPU().IsSseSupported());
    // Switched off again first, so that loading "true" has something to change.
    ASSERT_EQ(Load("[config]\nenable_sse=false\n"), S_OK);
    ASSERT_EQ(Load("[config]\nenable_sse=true\n"), S_OK);
    EXPECT_EQ(GetCPU().IsSseEnabled(), GetCPU().IsSseSupported());
}

// Lines that saving does not own, the comment, "volume", the blank line and [archive], have to
// come back unchanged and in their old order.
TEST_F(ConfigTest, SaveWritesTheFiveValuesAndLeavesTheRest) {
    const std::string original =
        "; the game's settings\r\n"
        "[setting]\r\n"
        "screen=window\r\n"
        "pos=1,2\r\n"
        "size=1280,720\r\n"
        "volume=80\r\n"
        "\r\n"
        "[config]\r\n"
        "enable_d3d=false\r\n"
        "thread_num=2\r\n"
        "[archive]\r\n"
        "data=data.kac\r\n";
    ASSERT_EQ(Load(original), S_OK);
    // Changed after loading, so the saved count can only come from the processor service and not
    // from the file, which said 2.
    GetCPU().SetOption("thread_num", "auto");
    // The name passed in does not choose the target: the values go back to the file that was
    // loaded.
    ASSERT_EQ(app->SaveScreenSettings("ignored.cfg"), S_OK);
    // The touch key was missing, which counts as on, so it is added as "true" at the end of its
    // own section, before [archive], and not at the end of the file.
    const std::string expected =
        "; the game's settings\r\n"
        "[setting]\r\n"
        "screen=window\r\n"
        "pos=1,2\r\n"
        "size=1280,720\r\n"
        "volume=80\r\n"
        "\r\n"
        "[config]\r\n"
        "enable_d3d=false\r\n"
        "thread_num=auto\r\n"
        "enable_touch_support=true\r\n"
        "[archive]\r\n"
        "data=data.kac\r\n";
    EXPECT_EQ(ReadText(Work() / "config.cfg"), expected);
    EXPECT_FALSE(fs::exists(Work() / "ignored.cfg"));
}

TEST_F(ConfigTest, SaveNamesTheScreenModeTheGameEndedIn) {
    struct Row {
        const char* screen;
        const char* written;
    };
    // The colour depth has to survive along with full screen, or full16 would come back as full32.
    for (const Row& row :
         {Row{"full16", "screen=full16"}, Row{"full32", "screen=full32"}, Row{"window", "screen=window"}}) {
        ASSERT_EQ(Load(std::string("[setting]\nscreen=") + row.screen + "\n"), S_OK);
        app->SaveScreenSettings("config.cfg");
        EXPECT_NE(ReadText(Work() / "config.cfg").find(row.written), std::string::npos) << row.screen;
    }
}

// ConfigInfo finds a relative name in the current folder only.
TEST_F(ConfigTest, ConfigInfoResolvesAgainstTheCurrentFolderOnly) {
    WriteText(Work() / "here.cfg", "[a]\nb=c\n");
    const ConfigInfo here("here.cfg");
    // A file that exists is held by its full path; a name that is not found, as below, stays as it
    // was given.
    EXPECT_EQ(here.GetPath(), Work().string() + "/here.cfg");
    EXPECT_EQ(here.GetString("a/b"), "c");
    const ConfigInfo missing("brightkettle");  // the program's own name, on no search path
    EXPECT_EQ(missing.GetPath(), "brightkettle");
    EXPECT_EQ(ConfigInfo("").GetString("a/b"), "");
}

TEST_F(ConfigTest, ConfigInfoNames) {
    WriteText(Work() / "names.cfg", "[a]\nb=c\nkey=value\n");
    const ConfigInfo config("names.cfg");
    // The name is split at the slash into section and key, and the key ends at the first blank.
    // Without a slash there is no key, and the result is empty.
    EXPECT_EQ(config.GetString("a/b ignored"), "c");
    EXPECT_EQ(config.GetString("ab"), "");
    // One character too long: a section may have up to 255 characters and a key up to 254.
    EXPECT_EQ(config.GetString(std::string(256, 's') + "/b"), "");
    EXPECT_EQ(config.GetString("a/" + std::string(255, 'k')), "");

    const std::string before = ReadText(Work() / "names.cfg");
    // Names that cannot be read are not written either; the file stays the same to the byte.
    config.SetString("ab", "x");
    config.SetString(std::string(256, 's') + "/b", "x");
    config.SetString("a/" + std::string(255, 'k'), "x");
    EXPECT_EQ(ReadText(Work() / "names.cfg"), before);

    // Both parts at their longest are accepted, and the section, not in the file until now, is
    // created. The object is const because the value goes to the file.
    config.SetString(std::string(255, 's') + "/" + std::string(254, 'k'), "longest");
    EXPECT_EQ(config.GetString(std::string(255, 's') + "/" + std::string(254, 'k')), "longest");
}

}  // namespace

// The program entry with a test application: the single-instance guard, the
// "-v" box, an unreadable configuration, and an error escaping the run.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/app.h"
#include "kernel/app_entry.h"
#include "kernel/app_manager.h"
#include "kernel/exception.h"
#include "kernel/log_file.h"
#include "platform/desktop/command_channel.h"
#include "platform/desktop/instance_lock.h"
#include "platform/message_boxes/message_box.h"
#include "tests/fixtures/answering_message_boxes.h"
#include "tests/fixtures/temp_home.h"

namespace app_entry_test {

namespace fs = std::filesystem;

// Drives RunProgramEntry from outside and checks what a run leaves behind: its status, the message
// boxes shown, the files on disk and this record. The application is gone by the time the entry
// returns, so EntryApp writes its counts here through g_record while it lives, and the test reads
// them afterwards. The fixture sets up a private home, runtime folder and working folder, and
// installs a message box backend that answers at once and notes the calls. appCurrentAtEnd starts
// true, so a run whose application was not destroyed fails the check for false.
struct Record {
    int made = 0;
    int initialized = 0;
    int terminated = 0;
    bool appCurrentAtEnd = true;
};

// Points at the fixture's record from SetUp to TearDown. EntryApp dereferences it without a check,
// so an application must be made and destroyed between the two.
Record* g_record = nullptr;

// Supplies its own description, which the box must show; the plain KLibException(3) is expected to
// give an empty text instead.
class DescribedError final : public KLibException {
public:
    DescribedError() : KLibException(7) {}
    const char* GetDescription() const override { return "described failure"; }
};

enum class MainEnding {
    Quit,
    StdError,
    EngineError,
    DescribedEngineError,
    Unknown,
    QuitInInitialize,
    QuitInTerminate,
    WriteLogLine
};

// Runs no services; its main flow ends as the test says.
class EntryApp final : public KLibApp {
public:
    explicit EntryApp(MainEnding ending) : m_ending(ending) { ++g_record->made; }
    // Runs before the base destructor, so it sees whether the entry had already stopped treating
    // an application as current.
    ~EntryApp() override { g_record->appCurrentAtEnd = GetApp() != nullptr; }
    // Leaves out KLibApp::Initialize, which keeps services from starting. The count comes before
    // the possible throw, so a start cut short by a quit is still counted.
    void Initialize() override {
        ++g_record->initialized;
        if (m_ending == MainEnding::QuitInInitialize) QuitNow();
    }
    // The base teardown finishes before the quit is thrown, so the exception leaves with nothing
    // of it undone.
    void Terminate() override {
        ++g_record->terminated;
        KLibApp::Terminate();
        if (m_ending == MainEnding::QuitInTerminate) QuitNow();
    }
    void Main() override {
        switch (m_ending) {
        // Quit merely records the request; the following DoFrame turns it into the exception that
        // leaves Main.
        case MainEnding::Quit: Quit(0); DoFrame(); break;
        case MainEnding::StdError: throw std::runtime_error("boom");
        case MainEnding::EngineError: throw KLibException(3);
        case MainEnding::DescribedEngineError: throw DescribedError();
        // An int has no std::exception base, so handlers for the standard or engine types cannot
        // catch it.
        case MainEnding::Unknown: throw 42;
        case MainEnding::QuitInInitialize: ADD_FAILURE() << "Main ran after a quit"; break;
        // Main returns normally here, so the quit under test first arises in Terminate.
        case MainEnding::QuitInTerminate: break;
        case MainEnding::WriteLogLine: {
            // Still in scope when QuitNow throws; unwinding destroys it before the test reads the
            // file.
            LogFile log("entry.log");
            log.Printf("marker");
            QuitNow();
            break;
        }
        }
    }
    // The quit request, thrown from where it is asked for.
    void QuitNow() {
        Quit(0);
        DoFrame();
    }

private:
    MainEnding m_ending;
};

// Binary mode keeps "\r\n" as written, which the searches depend on. A file that cannot be opened
// gives an empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_record = &record;
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        // Copied into a string because the pointer from getenv may not survive the change to the
        // environment below.
        if (runtime) m_savedRuntime = runtime;
        // Tells an unset variable from an empty one, so TearDown can unset it rather than set it
        // to "".
        m_hadRuntime = runtime != nullptr;
        fs::create_directories(Runtime());
        // Replaces the mode, leaving group and others no access, as the XDG rules ask of a runtime
        // folder.
        fs::permissions(Runtime(), fs::perms::owner_all);
        TempHome::Set("XDG_RUNTIME_DIR", Runtime().string());
        m_savedFolder = fs::current_path();
        fs::create_directories(Work());
        // The entry looks for config.cfg in the current folder, so tests choose its settings by
        // writing into Work().
        fs::current_path(Work());
        Answer(platform::MessageBoxResult::Ok);
    }

    void TearDown() override {
        // Members such as home are destroyed after TearDown, so the process leaves the temporary
        // folder first.
        fs::current_path(m_savedFolder);
        if (m_hadRuntime)
            setenv("XDG_RUNTIME_DIR", m_savedRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        // The backend holds pointers to boxes and owners, so it is taken out before those members
        // go.
        platform::SetMessageBoxBackend(nullptr);
        g_record = nullptr;
    }

    // Clears both lists as well, so a loop that calls this per row can expect exactly one box each
    // time.
    void Answer(platform::MessageBoxResult answer) {
        boxes.clear();
        owners.clear();
        platform::SetMessageBoxBackend(std::make_unique<AnsweringMessageBoxes>(answer, &boxes, &owners));
    }

    static ProgramParts Parts(MainEnding ending = MainEnding::Quit) {
        ProgramParts parts;
        // Captures the ending by value, since the factory outlives this function's argument. The
        // cast makes the lambda return the base pointer.
        parts.makeApp = [ending] { return static_cast<KLibApp*>(new EntryApp(ending)); };
        return parts;
    }

    fs::path Runtime() const { return fs::path(home.Root()) / "runtime"; }
    fs::path Work() const { return fs::path(home.Root()) / "work"; }
    fs::path MakerFolder() const { return fs::path(home.Home()) / ".config" / "Pellam Soft"; }

    TempHome home;
    Record record;
    std::vector<platform::MessageBoxCall> boxes;
    std::vector<void*> owners;

private:
    fs::path m_savedFolder;
    std::string m_savedRuntime;
    bool m_hadRuntime = false;
};

TEST_F(EntryTest, TheVersionBoxAnswersYesOrNoAndStartsNothing) {
    // Yes gives 0 and No gives 1602, the Windows value of the ERROR_INSTALL_USEREXIT named in the
    // box.
    for (const auto& [answer, status] : {std::pair{platform::MessageBoxResult::Yes, 0},
                                         std::pair{platform::MessageBoxResult::No, 1602}}) {
        Answer(answer);
        EXPECT_EQ(RunProgramEntry("-v abc", Parts()), status);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "ブライトケトル 体験版 について");
        // Whatever follows the two characters "-v" is shown as it stands, so "-v abc" keeps its
        // leading space.
        EXPECT_EQ(boxes[0].text, "arg = ' abc'\nYES=ERROR_SUCCESS, NO=ERROR_INSTALL_USEREXIT");
        EXPECT_EQ(boxes[0].buttons, platform::MessageBoxButtons::YesNo);
        EXPECT_EQ(owners[0], nullptr);
    }
    EXPECT_EQ(record.made, 0);
    EXPECT_FALSE(fs::exists(MakerFolder()));
}

TEST_F(EntryTest, OnlyALowerCaseVAtTheStartAsksForTheBox) {
    struct Row {
        const char* commandLine;
        const char* boxText;  // null: no "-v" box, the engine starts
    };
    // "-vx" needs no separator and yields 'x', while " -v" fails on its leading space. The "%s%n"
    // row checks that the argument is shown as text and not taken as a format.
    const Row rows[] = {{"-V", nullptr},
                        {"-", nullptr},
                        {"-vx", "arg = 'x'\nYES=ERROR_SUCCESS, NO=ERROR_INSTALL_USEREXIT"},
                        {"-v", "arg = ''\nYES=ERROR_SUCCESS, NO=ERROR_INSTALL_USEREXIT"},
                        {"-v %s%n", "arg = ' %s%n'\nYES=ERROR_SUCCESS, NO=ERROR_INSTALL_USEREXIT"},
                        {" -v", nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.commandLine);
        Answer(platform::MessageBoxResult::Yes);
        record.made = 0;
        // Without "-v" the engine starts, and finds no configuration here.
        EXPECT_EQ(RunProgramEntry(row.commandLine, Parts()), row.boxText ? 0 : 1);
        // Both outcomes show one box, the version box or the configuration error, so the caption
        // and the made count tell them apart.
        ASSERT_EQ(boxes.size(), 1u);
        if (row.boxText) {
            EXPECT_EQ(boxes[0].text, row.boxText);
            EXPECT_EQ(record.made, 0);
        } else {
            EXPECT_NE(boxes[0].caption, "ブライトケトル 体験版 について");
            EXPECT_EQ(record.made, 1);
        }
    }
}

TEST_F(EntryTest, AnUnreadableConfigurationEndsWithItsBoxAndFails) {
    EXPECT_EQ(RunProgramEntry("", Parts()), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "エラー");
    EXPECT_EQ(boxes[0].text, "アプリケーション設定ファイルが読み込めませんでした。プログラムを終了します。");
    // The application object is made, but the run stops before Initialize when no configuration
    // can be read.
    EXPECT_EQ(record.initialized, 0);
    EXPECT_FALSE(fs::exists(Work() / "config.cfg"));
}

// An error escaping the run is shown; the application is still terminated,
// is no longer current, and its settings are written back.
TEST_F(EntryTest, AnErrorFromMainIsShownAndTheRunIsTakenDown) {
    struct Row {
        MainEnding ending;
        const char* text;
    };
    const Row rows[] = {{MainEnding::StdError, "boom"},
                        {MainEnding::EngineError, ""},
                        {MainEnding::DescribedEngineError, "described failure"},
                        {MainEnding::Unknown, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Assigned in place, so g_record keeps pointing at it.
        record = Record();
        Answer(platform::MessageBoxResult::Ok);
        // Written afresh for each row because a run rewrites it. The temporary stream closes at
        // the end of this statement, before the entry reads the file.
        std::ofstream(Work() / "config.cfg", std::ios::binary) << "[setting]\r\nscreen=full16\r\n";
        EXPECT_EQ(RunProgramEntry("", Parts(row.ending)), 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "エラー");
        EXPECT_EQ(boxes[0].text, row.text);
        EXPECT_EQ(record.initialized, 1);
        EXPECT_EQ(record.terminated, 1);
        EXPECT_FALSE(record.appCurrentAtEnd);
        const std::string written = ReadText(Work() / "config.cfg");
        EXPECT_NE(written.find("screen=full16\r\n"), std::string::npos);
        // Neither this key nor enable_touch_support was in the input, so finding them shows that
        // the file was written back with defaults filled in.
        EXPECT_NE(written.find("pos=0,0\r\n"), std::string::npos);
        EXPECT_NE(written.find("enable_touch_support=true\r\n"), std::string::npos);
    }
}

// The quit request is a quit wherever it is thrown: no box, one Terminate,
// the normal exit status.
TEST_F(EntryTest, AQuitFromInitializeOrTerminateEndsTheRunNormally) {
    for (const MainEnding ending : {MainEnding::QuitInInitialize, MainEnding::QuitInTerminate}) {
        SCOPED_TRACE(static_cast<int>(ending));
        record = Record();
        Answer(platform::MessageBoxResult::Ok);
        std::ofstream(Work() / "config.cfg", std::ios::binary) << "[setting]\r\nscreen=full16\r\n";
        EXPECT_EQ(RunProgramEntry("", Parts(ending)), 0);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(record.initialized, 1);
        // A quit out of Initialize still leads to Terminate, and one out of Terminate does not
        // cause a second call.
        EXPECT_EQ(record.terminated, 1);
        EXPECT_FALSE(record.appCurrentAtEnd);
    }
}

// Logs go to the folder of a configuration file found in the user's folder,
// and nowhere when the configuration file lies in the current folder.
TEST_F(EntryTest, ALogLineLandsOnlyBesideAUserConfigurationFile) {
    // The cast lets the UTF-8 literal serve as plain char, the form this path is built from, even
    // where u8 literals have type char8_t.
    const fs::path userFolder = MakerFolder() / reinterpret_cast<const char*>(u8"ブライトケトル 体験版");
    fs::create_directories(userFolder);
    std::ofstream(userFolder / "config.cfg", std::ios::binary) << "[setting]\r\nscreen=window\r\n";
    EXPECT_EQ(RunProgramEntry("", Parts(MainEnding::WriteLogLine)), 0);
    EXPECT_EQ(ReadText(userFolder / "entry.log"), "marker\r\n");
    // Removed so that an entry.log found later can come from the second run alone.
    fs::remove(userFolder / "entry.log");

    // The user's file is still in place, so this run also shows that the current folder's file
    // takes precedence.
    std::ofstream(Work() / "config.cfg", std::ios::binary) << "[setting]\r\nscreen=window\r\n";
    EXPECT_EQ(RunProgramEntry("", Parts(MainEnding::WriteLogLine)), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home.Root()))
        EXPECT_NE(entry.path().filename(), "entry.log") << entry.path();
}

TEST_F(EntryTest, ANormalRunWritesTheSettingsBack) {
    std::ofstream(Work() / "config.cfg", std::ios::binary) << "[setting]\r\nsize=1000,700\r\n";
    EXPECT_EQ(RunProgramEntry("", Parts(MainEnding::Quit)), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(record.terminated, 1);
    EXPECT_NE(ReadText(Work() / "config.cfg").find("size=1000,700\r\n"), std::string::npos);
    // The input names no screen mode, so this value is the default.
    EXPECT_NE(ReadText(Work() / "config.cfg").find("screen=window\r\n"), std::string::npos);
}

TEST_F(EntryTest, ASecondStartForwardsItsCommandLine) {
    // Held until the end of the test, which makes each run below a second start.
    platform::InstanceLock first;
    ASSERT_EQ(first.Acquire(kInstanceMutexName), platform::InstanceLock::State::Acquired);
    platform::CommandChannelServer server;
    ASSERT_TRUE(server.Listen(kCommandMailslot));

    EXPECT_EQ(RunProgramEntry("", Parts()), 0);
    // The guard comes before the "-v" check: the text is forwarded and no box appears.
    EXPECT_EQ(RunProgramEntry("-v abc", Parts()), 0);
    EXPECT_EQ(record.made, 0);
    EXPECT_TRUE(boxes.empty());
    std::optional<platform::CommandChannelServer::Received> received = server.Read();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->text, "showactive");
    // "showactive", sent for an empty command line, has 10 characters; the size counts one byte
    // more.
    EXPECT_EQ(received->size, 11u);
    received = server.Read();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->text, "-v abc");

    // Nobody listening: the command is lost, the status is still 0.
    server.Close();
    EXPECT_EQ(RunProgramEntry("load:n00 x.sav", Parts()), 0);
    EXPECT_EQ(record.made, 0);
}

TEST_F(EntryTest, AnUnusableRuntimeFolderRunsUnguardedWithOneLine) {
    // A regular file where a folder is expected, so nothing can be created beneath it and the
    // guard cannot be set up.
    std::ofstream(fs::path(home.Root()) / "runtime-file") << "x";
    TempHome::Set("XDG_RUNTIME_DIR", home.Root() + "/runtime-file");
    // A readable configuration lets the run reach its normal end, so status 0 shows that the
    // failed guard did not stop it.
    std::ofstream(Work() / "config.cfg", std::ios::binary) << "[setting]\r\nscreen=window\r\n";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgramEntry("", Parts()), 0);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("single-instance"), std::string::npos);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
    EXPECT_EQ(record.made, 1);
}

}  // namespace app_entry_test

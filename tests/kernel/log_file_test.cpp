/*
 * Writes lines through LogFile and reads the file back from disk to check its contents. The log
 * finds its folder through a process-wide source of special folders, which the fixture points at a
 * temporary home and can make answer null. Later tests cover the echo to the debug trace, the two
 * logs of the startup tables, and a fatal error that ends the process.
 */
#include "kernel/log_file.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kernel/fatal_error.h"
#include "kernel/startup_tables.h"
#include "kernel/writable_folders.h"
#include "platform/message_boxes/message_box.h"
#include "tests/fixtures/temp_home.h"

namespace {

// In C++20 a u8 literal consists of char8_t, which does not convert to const char by itself.
const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Binary mode keeps the "\r\n" line ends as they are on disk. A file that is missing reads as an
// empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class LogFileTest : public ::testing::Test {
protected:
    LogFileTest() {
        SetCurrentSpecialFolderSource([this] { return m_current ? &folders : nullptr; });
        // The folder is set with a backslash while LogPath uses slashes, so the tests also rely on
        // the log translating the path.
        folders.SetLogFolder(temp.Root() + "\\logs");
    }
    // The source captures this fixture, so it has to be taken out before the members it reads are
    // destroyed.
    ~LogFileTest() override { SetCurrentSpecialFolderSource(nullptr); }

    std::string LogPath(const char* name) const { return temp.Root() + "/logs/" + name; }

    TempHome temp;
    KLibSpecialFolder folders;
    bool m_current = true;
};

TEST_F(LogFileTest, FirstLineOfARunEmptiesTheLogLaterLinesAppend) {
    // Needed only to put the old file in place; in other tests the log makes the folder itself.
    std::filesystem::create_directories(temp.Root() + "/logs");
    std::ofstream(LogPath("device.log")) << "from the previous run\r\n";
    LogFile log("device.log");
    log.Printf("・フルスクリーンモードへ変更(%d,%d %dbpp %dHz)", 1920, 1080, 32, 60);
    // On disk as soon as the call returns.
    EXPECT_EQ(ReadFile(LogPath("device.log")), "・フルスクリーンモードへ変更(1920,1080 32bpp 60Hz)\r\n");
    log.Printf("PresentError(%08X)", 0x8876017Cu);
    EXPECT_EQ(ReadFile(LogPath("device.log")),
              "・フルスクリーンモードへ変更(1920,1080 32bpp 60Hz)\r\nPresentError(8876017C)\r\n");
}

TEST_F(LogFileTest, DisabledLogWritesNothing) {
    LogFile log("system.log", false);
    EXPECT_FALSE(log.IsEnabled());
    log.Printf("DeviceResetError(%08X)", 1u);
    EXPECT_FALSE(std::filesystem::exists(LogPath("system.log")));
    log.SetEnabled(true);
    log.Printf("DeviceResetError(%08X)", 2u);
    EXPECT_EQ(ReadFile(LogPath("system.log")), "DeviceResetError(00000002)\r\n");
}

TEST_F(LogFileTest, LongLineIsWrittenWhole) {
    // Two of these and the bar make 10001 characters, which a formatting buffer of modest fixed
    // size would cut short.
    const std::string line(5000, 'x');
    LogFile log("system.log");
    log.Printf("%s|%s", line.c_str(), line.c_str());
    EXPECT_EQ(ReadFile(LogPath("system.log")), line + "|" + line + "\r\n");
}

// Without a log folder or without a current application the line is lost;
// the next line tries again.
TEST_F(LogFileTest, LineIsLostUntilThereIsSomewhereToWrite) {
    LogFile log("device.log");
    folders.SetLogFolder("");
    log.Printf("lost: no folder");
    EXPECT_FALSE(log.IsOpen());
    // The application goes away before the folder comes back, so each of the two lines is lost for
    // a single reason.
    m_current = false;
    folders.SetLogFolder(temp.Root() + "\\logs");
    log.Printf("lost: no application");
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(LogPath("device.log")));
    m_current = true;
    log.Printf("kept");
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(ReadFile(LogPath("device.log")), "kept\r\n");
}

TEST_F(LogFileTest, NoApplicationSourceAnswersNull) {
    SetCurrentSpecialFolderSource(nullptr);
    EXPECT_EQ(GetCurrentSpecialFolder(), nullptr);
    LogFile log("device.log");
    log.Printf("dropped");
    EXPECT_FALSE(log.IsOpen());
}

TEST_F(LogFileTest, EchoCopiesTheLineToTheDebugTrace) {
    const char* previous = getenv("ENGINE_DEBUG_TRACE");
    // Copied because setenv may invalidate the text getenv returned. After that, previous only
    // tells whether the variable was set.
    const std::string saved = previous ? previous : "";
    setenv("ENGINE_DEBUG_TRACE", "1", 1);
    LogFile quiet("system.log");
    LogFile echoing("device.log", true, true);
    ::testing::internal::CaptureStderr();
    quiet.Printf("quiet %d", 1);
    echoing.Printf("・Windowモードへ変更");
    const std::string trace = ::testing::internal::GetCapturedStderr();
    if (previous)
        setenv("ENGINE_DEBUG_TRACE", saved.c_str(), 1);
    else
        unsetenv("ENGINE_DEBUG_TRACE");
    // Only the echoing log reaches the trace, and its line ends there in "\n" while the file gets
    // "\r\n".
    EXPECT_EQ(trace, std::string(Utf8(u8"・Windowモードへ変更")) + "\n");
    EXPECT_EQ(ReadFile(LogPath("device.log")), "・Windowモードへ変更\r\n");
}

TEST(StartupLogsTest, TwoLogsStartEnabledWithoutEcho) {
    StartupTables tables;
    EXPECT_EQ(tables.systemLog.GetFileName(), "system.log");
    EXPECT_EQ(tables.deviceLog.GetFileName(), "device.log");
    for (const LogFile* log : {&tables.systemLog, &tables.deviceLog}) {
        EXPECT_TRUE(log->IsEnabled());
        EXPECT_FALSE(log->IsEcho());
        EXPECT_FALSE(log->IsOpen());
    }
    EXPECT_EQ(&SystemLog(), &GetStartupTables().systemLog);
    EXPECT_EQ(&DeviceLog(), &GetStartupTables().deviceLog);
}

// Leaves a line on stderr when the process's static objects are destroyed.
struct ExitWitness {
    // Appears only if the process ends by way of exit; an abort would skip static destructors.
    ~ExitWitness() { std::fputs("static objects destroyed\n", stderr); }
};

TEST_F(LogFileTest, FatalErrorShowsTwoBoxesAndExitsThroughStaticDestructors) {
    LogFile log("system.log");
    // The statement runs in a child process, so the witness exists only there. The file it wrote
    // stays on disk for the check that follows.
    EXPECT_EXIT(
        {
            static ExitWitness witness;
            log.Printf("before the end");
            FatalError("KLibBg::Blt %s", "ソース画像が指定されていません");
        },
        ::testing::ExitedWithCode(255),
        std::string(Utf8(u8"\\[システムエラー\\] KLibBg::Blt ソース画像が指定されていません\n"
                         u8"\\[システムエラー\\] システムを終了します\n"
                         u8"(.|\n)*static objects destroyed")));
    EXPECT_EQ(ReadFile(LogPath("system.log")), "before the end\r\n");
}

}  // namespace

namespace {

TEST_F(LogFileTest, AfterCloseTheNextLineStartsTheLogAfresh) {
    std::filesystem::create_directories(temp.Root() + "/logs");
    LogFile log("device.log");
    log.Printf("first");
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    // Close makes this the first line of a new run, which empties the file, so "first" is gone.
    log.Printf("second");
    EXPECT_EQ(ReadFile(LogPath("device.log")), "second\r\n");
}

}  // namespace

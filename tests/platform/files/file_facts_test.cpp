// File facts by engine path: Windows file times in both directions, sizes
// beyond 32 bits, errno of a failed look-up, setting times, and Shift-JIS
// paths reaching the OS converted.
#include "platform/files/file_facts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The Unix epoch counted in 100-nanosecond ticks since 1601: 11644473600 seconds times 10000000.
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

// Ticks are 100 nanoseconds, so 1 second and 199 nanoseconds give 10000000 + 1, the last 99
// nanoseconds being dropped. Times before 1601 come out as 0 instead of wrapping round to a huge
// unsigned value.
TEST(FileTimeConversion, KnownInstantsAndTruncationTo100Nanoseconds) {
    struct Case {
        std::int64_t seconds;
        std::int64_t nanoseconds;
        std::uint64_t fileTime;
    };
    const Case cases[] = {
        {0, 0, kUnixEpochAsFileTime},
        {1, 199, kUnixEpochAsFileTime + 10000001},
        {-11644473600LL, 0, 0},
        {-11644473601LL, 0, 0},  // before 1601
        {1700000000, 123456700, kUnixEpochAsFileTime + 1700000000ull * 10000000 + 1234567},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(platform::ToWindowsFileTime(c.seconds, c.nanoseconds), c.fileTime);
    }
    std::int64_t seconds = 0, nanoseconds = 0;
    platform::FromWindowsFileTime(kUnixEpochAsFileTime + 1700000000ull * 10000000 + 1234567, &seconds, &nanoseconds);
    EXPECT_EQ(seconds, 1700000000);
    // 1234567 ticks times 100; a whole number of ticks survives the way back without loss.
    EXPECT_EQ(nanoseconds, 123456700);
}

// Each test gets a new folder with a random name, removed again when the test ends.
class FileFactsTest : public ::testing::Test {
protected:
    FileFactsTest() {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() /
                 ("engine-facts-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directory(folder);
    }
    ~FileFactsTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
};

TEST_F(FileFactsTest, AMissingFileTellsItsErrno) {
    const platform::FileFacts facts = platform::GetFileFacts((folder / "missing").string());
    EXPECT_FALSE(facts.exists);
    EXPECT_EQ(facts.error, ENOENT);
    // An empty path reports the same error as a missing file.
    EXPECT_EQ(platform::GetFileFacts("").error, ENOENT);
}

TEST_F(FileFactsTest, SizesBeyond32BitsAndTimesSetAndReadBack) {
    const std::string path = (folder / "sparse.bin").string();
    { std::ofstream(path) << "x"; }
    // Extends the one-byte file to 4294967301 bytes; a size kept in 32 bits would read back as 5.
    // This comes before the times are set, because resizing changes the write time.
    std::filesystem::resize_file(path, 0x100000005ull);
    // Access and write time differ in both seconds and fraction, so swapped arguments or lost
    // sub-second digits would show.
    const std::uint64_t access = kUnixEpochAsFileTime + 1000 * 10000000ull + 1234567;
    const std::uint64_t write = kUnixEpochAsFileTime + 2000 * 10000000ull + 7654321;
    ASSERT_TRUE(platform::SetFileTimes(path, access, write));
    const platform::FileFacts facts = platform::GetFileFacts(path);
    ASSERT_TRUE(facts.exists);
    EXPECT_FALSE(facts.isFolder);
    EXPECT_EQ(facts.size, 0x100000005ull);
    EXPECT_EQ(facts.lastAccessTime, access);
    EXPECT_EQ(facts.lastWriteTime, write);
    EXPECT_FALSE(platform::SetFileTimes((folder / "missing").string(), access, write));
}

// A file opens for reading and takes writing; a missing one does neither.
// A test's check answers instead of the OS until it is taken away.
TEST_F(FileFactsTest, ReadAndWriteChecksAskTheOsUnlessATestAnswers) {
    const std::string file = (folder / "slot.sav").string();
    { std::ofstream(file) << "x"; }
    const std::string missing = (folder / "missing").string();
    EXPECT_TRUE(platform::CanReadFile(file));
    EXPECT_TRUE(platform::CanWriteFile(file));
    EXPECT_FALSE(platform::CanReadFile(missing));
    EXPECT_FALSE(platform::CanWriteFile(missing));

    std::vector<std::string> asked;
    // The check holds a reference to asked, so it has to be taken away before that vector goes out
    // of scope. It answers no to reading and yes to writing.
    platform::SetFileAccessCheckForTesting([&](std::string_view path, platform::FileAccess access) {
        asked.push_back(std::string(access == platform::FileAccess::Read ? "read " : "write ") + std::string(path));
        return access == platform::FileAccess::Write;
    });
    // Both answers are the opposite of what the OS gave above: the existing file is not readable,
    // the missing one is writable. That proves the OS was not asked.
    EXPECT_FALSE(platform::CanReadFile(file));
    EXPECT_TRUE(platform::CanWriteFile(missing));
    platform::SetFileAccessCheckForTesting(nullptr);
    // One entry for each query, in order and with the path unchanged; the OS-backed checks before
    // the hook was set left no trace.
    EXPECT_EQ(asked, (std::vector<std::string>{"read " + file, "write " + missing}));
    // With the check gone, the answers of the OS are back.
    EXPECT_TRUE(platform::CanReadFile(file));
    EXPECT_FALSE(platform::CanWriteFile(missing));
}

TEST_F(FileFactsTest, ShiftJisPathsAreConvertedForTheOs) {
    // The OS name is UTF-8; the engine names the file in CP932 with "\".
    std::filesystem::create_directory(folder / std::filesystem::path(u8"表"));
    { std::ofstream(folder / std::filesystem::path(u8"表") / "a.txt") << "abc"; }
    const platform::FileFacts facts = platform::GetFileFacts(folder.string() + "/表\\a.txt");
    ASSERT_TRUE(facts.exists);
    // The three bytes of "abc" show that the look-up reached the file itself and not its folder.
    EXPECT_EQ(facts.size, 3u);
    EXPECT_TRUE(platform::GetFileFacts(folder.string() + "/表").isFolder);
}

}  // namespace

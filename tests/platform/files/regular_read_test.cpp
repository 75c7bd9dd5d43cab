// Every reader of a path in the platform library answers a FIFO, a device or
// a folder as it answers a missing file, and none of them waits: a FIFO
// nobody writes to held a plain open for ever.
#include "platform/files/regular_read.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/file_copy.h"
#include "platform/files/profile.h"
#include "tests/data/temp_folder.h"

namespace regular_read_test {

namespace fs = std::filesystem;

// Far beyond any open that does not wait; a reader stuck on a FIFO is let go
// after it, so that the test ends and says which one waited.
constexpr auto kLimit = std::chrono::seconds(10);

class RegularReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        TempFolder::WriteAll(folder.File("regular"), {'[', 's', ']', '\n', 'k', '=', 'v', '\n'});
        ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
        fs::create_directory(folder.File("folder"));
        fs::create_symlink(folder.File("fifo"), folder.File("fifo-link"));
        fs::create_symlink(folder.File("regular"), folder.File("regular-link"));
        // A device reached through a link of the folder: a writer that wrongly
        // replaced what it names replaces the link, never the device.
        fs::create_symlink("/dev/null", folder.File("device"));
    }

    // Runs the reader on a worker. Past the limit every FIFO of the folder
    // gets a writer for a moment, which ends a wait on it; false then.
    bool AnswersWithoutWaiting(const std::function<void()>& reader) const {
        std::future<void> done = std::async(std::launch::async, reader);
        if (done.wait_for(kLimit) == std::future_status::ready) return true;
        const int writer = open(folder.File("fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) close(writer);
        done.wait();
        return false;
    }

    TempFolder folder;
};

// The places that hold no readable file, the missing one first: each of the
// others must answer as it does.
const char* const kUnreadable[] = {"missing", "fifo", "fifo-link", "folder", "device"};

TEST_F(RegularReadTest, EveryReaderAnswersWhatIsNoRegularFileAsAMissingFileAtOnce) {
    struct Reader {
        const char* name;
        // Whether it read something at the path.
        std::function<bool(const std::string& path)> reads;
    };
    const Reader readers[] = {
        {"File::Open rb", [](const std::string& path) { return platform::File::Open(path, "rb") != nullptr; }},
        {"File::Open r", [](const std::string& path) { return platform::File::Open(path, "r") != nullptr; }},
        {"File::OpenRegularForReading",
         [](const std::string& path) { return platform::File::OpenRegularForReading(path) != nullptr; }},
        {"ReadRegularOsFile",
         [](const std::string& path) { return platform::ReadRegularOsFile(path, 1024).has_value(); }},
        {"GetPrivateProfileStringA",
         [](const std::string& path) { return platform::GetPrivateProfileStringA("s", "k", "none", path) != "none"; }},
        {"CopyFileExclusive",
         [this](const std::string& path) {
             const std::string copy = folder.File("copy");
             fs::remove(copy);
             return platform::CopyFileExclusive(path, copy) || fs::exists(copy);
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        EXPECT_TRUE(reader.reads(folder.File("regular")));
        EXPECT_TRUE(reader.reads(folder.File("regular-link")));
        for (const char* place : kUnreadable) {
            SCOPED_TRACE(place);
            bool read = true;
            EXPECT_TRUE(AnswersWithoutWaiting([&] { read = reader.reads(folder.File(place)); }));
            EXPECT_FALSE(read);
        }
    }
}

// A key written to a place that holds no readable file is refused, and what
// lies there stays.
TEST_F(RegularReadTest, AProfileIsNeverWrittenOverWhatIsNoRegularFile) {
    for (const char* place : {"fifo", "fifo-link", "folder", "device"}) {
        SCOPED_TRACE(place);
        const fs::file_status before = fs::symlink_status(folder.File(place));
        bool written = true;
        EXPECT_TRUE(AnswersWithoutWaiting(
            [&] { written = platform::WritePrivateProfileStringA("s", "k", "w", folder.File(place)); }));
        EXPECT_FALSE(written);
        EXPECT_EQ(fs::symlink_status(folder.File(place)).type(), before.type());
    }
}

// The opener's answer tells a missing file from the rest; with links
// refused, a link to a regular file does not open either.
TEST_F(RegularReadTest, TheOpenerSaysWhyAndRefusesLinksWhenAsked) {
    struct Case {
        const char* place;
        platform::LinkRule links;
        int error;  // 0: opens
    };
    const Case cases[] = {
        {"regular", platform::LinkRule::Refuse, 0},
        {"regular-link", platform::LinkRule::Follow, 0},
        {"regular-link", platform::LinkRule::Refuse, ELOOP},
        {"missing", platform::LinkRule::Follow, ENOENT},
        {"folder", platform::LinkRule::Follow, EISDIR},
        {"fifo", platform::LinkRule::Follow, EINVAL},
        {"fifo-link", platform::LinkRule::Follow, EINVAL},
        {"device", platform::LinkRule::Follow, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        errno = 0;
        const int fd = platform::OpenRegularOsFileForReading(folder.File(c.place), c.links);
        if (c.error == 0) {
            ASSERT_GE(fd, 0);
            // Read the ordinary way: the descriptor no longer refuses to wait.
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            close(fd);
        } else {
            EXPECT_LT(fd, 0);
            EXPECT_EQ(errno, c.error);
        }
    }
    EXPECT_FALSE(platform::ReadRegularOsFile(folder.File("regular"), 7).has_value());
    EXPECT_EQ(platform::ReadRegularOsFile(folder.File("regular"), 8), std::string("[s]\nk=v\n"));
}

// A file opened to be written never waits for a reader and is never a FIFO;
// a device takes writes only in a mode that does not read.
TEST_F(RegularReadTest, AFileOpenedForWritingIsNeverAFifo) {
    for (const char* mode : {"wb", "ab", "r+b", "w+b"}) {
        SCOPED_TRACE(mode);
        for (const char* place : {"fifo", "fifo-link"}) {
            bool opened = true;
            EXPECT_TRUE(
                AnswersWithoutWaiting([&] { opened = platform::File::Open(folder.File(place), mode) != nullptr; }));
            EXPECT_FALSE(opened) << place;
        }
        EXPECT_EQ(platform::File::Open(folder.File("device"), mode) != nullptr, mode[1] != '+') << "device";
    }
}

}  // namespace regular_read_test

// WM_COPYDATA over the runtime folder's stream socket: blocks reach the
// window's procedure through the queue, only from this user, only whole.
#include "platform/desktop/copy_data_channel.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"
#include "tests/fixtures/temp_home.h"

namespace {

namespace fs = std::filesystem;
using platform::CopyDataClient;
using platform::CopyDataListener;

// Both ends find each other by this string: it is the name of the socket file and the title that
// clients connect to.
constexpr char kTitle[] = "KLibScenarioTest";

// What the window's procedure saw of one WM_COPYDATA, copied while it was
// dispatched.
struct Delivered {
    std::uintptr_t wParam;
    std::uintptr_t dwData;
    std::string bytes;
};

// Gives each test its own runtime folder and a window whose procedure records blocks. A block goes
// from the listener into the message queue and reaches delivered only when the test pumps, so
// nothing shows up there without PumpUntil.
class CopyDataChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the variable is overwritten. The optional keeps an unset variable apart
        // from an empty one, so TearDown can restore either state.
        if (const char* runtime = getenv("XDG_RUNTIME_DIR")) m_saved = runtime;
        fs::create_directories(Runtime());
        // Mode 0700, as a runtime folder should have; create_directories alone would leave the
        // mode to the umask.
        fs::permissions(Runtime(), fs::perms::owner_all);
        TempHome::Set("XDG_RUNTIME_DIR", Runtime().string());
        platform::ResetMessageQueueForTesting();
        window = platform::CreateNativeWindow(
            "test", 0, 0, 0, 64, 64,
            [this](platform::HWND w, UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
                if (message == platform::WM_COPYDATA) {
                    const auto* record = reinterpret_cast<const platform::COPYDATASTRUCT*>(lParam);
                    // The length comes from cbData and not from a terminator, so a block with a
                    // zero byte inside is recorded whole.
                    delivered.push_back({wParam, record->dwData,
                                         std::string(static_cast<const char*>(record->lpData), record->cbData)});
                    return platform::LRESULT{0};
                }
                return platform::DefWindowProc(w, message, wParam, lParam);
            });
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The listener was given the window's handle, so it is closed while that window still
        // exists.
        listener.Close();
        platform::SetCopyDataPeerUserForTesting(std::nullopt);
        platform::DestroyWindow(window);
        platform::ResetMessageQueueForTesting();
        if (m_saved)
            setenv("XDG_RUNTIME_DIR", m_saved->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    fs::path Runtime() const { return fs::path(home.Root()) / "runtime"; }
    fs::path SocketPath() const { return Runtime() / "copydata" / kTitle; }

    // Pumps until count blocks arrived or the passes (about a millisecond
    // each) are used up.
    void PumpUntil(std::size_t count, int passes = 10000) {
        // Running out of passes is not a failure here, so callers check delivered themselves. The
        // inner loop empties the queue, so more than count blocks may have arrived on return.
        for (int pass = 0; delivered.size() < count && pass < passes; ++pass) {
            platform::Message message;
            while (platform::PeekMessage(message, nullptr, true)) platform::DispatchMessage(message);
            usleep(1000);
        }
    }
    // A marker block sent last: everything sent before it was read first.
    void SendMarkerAndPump(std::size_t expected) {
        // With expected 0 the wait ends at one block. If a stray block came first, either it is
        // the last one and fails the marker check, or the marker followed it in the same pass and
        // the stray remains for the caller's check that delivered is empty.
        ASSERT_TRUE(platform::SendCopyData(kTitle, "marker"));
        PumpUntil(expected + 1);
        ASSERT_FALSE(delivered.empty());
        EXPECT_EQ(delivered.back().bytes, "marker");
        delivered.pop_back();
    }

    TempHome home;
    platform::HWND window = nullptr;
    CopyDataListener listener;
    std::vector<Delivered> delivered;

private:
    std::optional<std::string> m_saved;
};

TEST_F(CopyDataChannelTest, BlocksArriveInOrderAsTheWindowsCopyData) {
    ASSERT_EQ(listener.Listen(kTitle, window), CopyDataListener::Result::Listening);
    struct stat info {};
    ASSERT_EQ(lstat(SocketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask drops the file type bits, leaving read and write for the owner and nothing for
    // anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    CopyDataClient client;
    ASSERT_TRUE(client.Connect(kTitle));
    // 3 MiB can come out of a stream socket in many pieces, so this block arrives intact only if
    // the reader joins them.
    const std::string large(3u << 20, 'x');
    ASSERT_TRUE(client.Send("first\r\n"));
    ASSERT_TRUE(client.Send(large));
    ASSERT_TRUE(client.Send(std::string("with\0nul", 8)));
    // Closed before anything is pumped: blocks already sent must survive the sender's going away.
    client.Close();
    PumpUntil(3);
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].bytes, "first\r\n");
    EXPECT_EQ(delivered[1].bytes, large);
    EXPECT_EQ(delivered[2].bytes, std::string("with\0nul", 8));
    for (const Delivered& d : delivered) {
        EXPECT_EQ(d.wParam, 0u);
        EXPECT_EQ(d.dwData, 0u);
    }

    listener.Close();
    // symlink_status does not follow links, so even a dangling link left under the name would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(SocketPath())));
    EXPECT_FALSE(platform::SendCopyData(kTitle, "late"));
}

TEST_F(CopyDataChannelTest, BrokenFramesAndStrangersDeliverNothing) {
    ASSERT_EQ(listener.Listen(kTitle, window), CopyDataListener::Result::Listening);
    // The length goes in front of a block as four bytes, lowest first: 17 MiB is 0x01100000 and is
    // written as 00 00 10 01.
    auto header = [](std::uint32_t length) {
        const char bytes[4] = {static_cast<char>(length), static_cast<char>(length >> 8),
                               static_cast<char>(length >> 16), static_cast<char>(length >> 24)};
        return std::string(bytes, 4);
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The first two are refused for their length alone, zero or too large, though a byte follows.
    // The third promises 10 bytes and brings 3; the last ends after two of the four header bytes.
    for (const Case& c : std::vector<Case>{{"empty frame", header(0) + "x"},
                                           {"17 MiB frame", header(17u << 20) + "x"},
                                           {"closed mid-frame", header(10) + "abc"},
                                           {"closed mid-header", std::string("\x05\x00", 2)}}) {
        SCOPED_TRACE(c.what);
        CopyDataClient client;
        ASSERT_TRUE(client.Connect(kTitle));
        client.SendRaw(c.bytes);
        client.Close();
        // The marker is sent after the broken client has closed, so its arrival also shows that
        // the listener still serves others.
        SendMarkerAndPump(0);
        EXPECT_TRUE(delivered.empty());
    }

    // Peers of another user are closed before anything is read: while every
    // peer reads as a stranger, nothing arrives.
    platform::SetCopyDataPeerUserForTesting(getuid() + 1);
    // The listener closes the stranger at once: whether that comes before or
    // after the bytes are written (and so whether the sender sees it) is a race.
    platform::SendCopyData(kTitle, "from a stranger");
    // No marker can get through while every peer counts as a stranger, so the wait is bounded by
    // time instead, about 0.3 seconds.
    PumpUntil(1, 300);
    EXPECT_TRUE(delivered.empty());
    // Lifted before the marker is sent, which would otherwise be turned away as well.
    platform::SetCopyDataPeerUserForTesting(std::nullopt);
    SendMarkerAndPump(0);
    EXPECT_TRUE(delivered.empty());
}

TEST_F(CopyDataChannelTest, TheNameIsTakenOnlyFromTheDead) {
    // No listener has run in this test's folder yet, so the directory for the socket is made by
    // hand.
    fs::create_directories(SocketPath().parent_path());
    fs::permissions(SocketPath().parent_path(), fs::perms::owner_all);
    {
        // A socket file whose listener is gone is replaced.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the copy stops one byte short, so the path stays
        // terminated.
        std::strncpy(address.sun_path, SocketPath().c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Closing the descriptor does not remove the file that bind made, which leaves a name
        // nobody answers on.
        close(fd);
    }
    ASSERT_EQ(listener.Listen(kTitle, window), CopyDataListener::Result::Listening);
    CopyDataListener second;
    EXPECT_EQ(second.Listen(kTitle, window), CopyDataListener::Result::NameTaken);
    // The first listener must still receive after the second one's failed attempt on its name.
    SendMarkerAndPump(0);
    // Closing removes the socket file, which frees the name for the regular file created next.
    listener.Close();

    // A regular file under the name stays as it is.
    std::ofstream(SocketPath()) << "keep";
    EXPECT_EQ(listener.Listen(kTitle, window), CopyDataListener::Result::Failed);
    EXPECT_TRUE(fs::is_regular_file(SocketPath()));

    // None of these names a single file directly inside the socket folder: they are empty, the
    // folder itself, its parent and a path through a subfolder.
    for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(platform::CopyDataChannelPath(bad, false)) << bad;
}

}  // namespace

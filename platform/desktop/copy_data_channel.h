// WM_COPYDATA between programs: a Unix-domain stream socket below the
// runtime folder, named after the receiving window's title
// ("<runtime>/copydata/<title>"), open to this user only. A block on the
// socket is a 4-byte little-endian length (1 to 16 MiB) and that many bytes;
// a connection may carry several. Every complete block reaches the window as
// a WM_COPYDATA (dwData 0) through the main thread's message queue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window/window_messages.h"

namespace platform {

inline constexpr std::uint32_t kLargestCopyData = 16u << 20;

// The socket's path for a window title; none when the runtime folder cannot
// be used, the title is empty, holds "/" or is ".." or ".", or the path is
// too long for a socket.
std::optional<std::string> CopyDataChannelPath(std::string_view title, bool makeFolders);

// The sending end, as the tools and the tests use it.
class CopyDataClient {
public:
    CopyDataClient() = default;
    ~CopyDataClient();
    CopyDataClient(const CopyDataClient&) = delete;
    CopyDataClient& operator=(const CopyDataClient&) = delete;

    // False when nobody listens under the title.
    bool Connect(std::string_view title);
    // One block, framed; false when it is empty, too large or not sent whole.
    bool Send(std::string_view block);
    // Bytes as they are, unframed (tests send broken frames with it).
    bool SendRaw(std::string_view bytes);
    void Close();

private:
    int m_fd = -1;
};

// Connects, sends one block and closes.
bool SendCopyData(std::string_view title, std::string_view block);

// The receiving end: listens while it lives, with a reader thread that hands
// complete blocks to the window through the main thread's queue.
class CopyDataListener {
public:
    enum class Result { Listening, NameTaken, Failed };

    CopyDataListener();
    ~CopyDataListener();
    CopyDataListener(const CopyDataListener&) = delete;
    CopyDataListener& operator=(const CopyDataListener&) = delete;

    // A socket file left by a listener that ended is replaced; a live
    // listener under the name gives NameTaken, anything else there Failed.
    Result Listen(std::string_view title, HWND window);
    bool IsListening() const;
    // Stops the reader, removes the socket file and drops the blocks not yet
    // dispatched.
    void Close();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Called by DispatchMessage for the queue's copy-data notices: hands the
// window its next block, or does nothing when there is none. The result of
// the window's procedure, 0 without a block.
LRESULT DispatchPostedCopyData(HWND window);
// The wParam that marks the queue's copy-data notice.
inline constexpr WPARAM kPostedCopyDataNotice = 0x4B434F50;

// Tests make the peer's user id read as another user's; none restores it.
void SetCopyDataPeerUserForTesting(std::optional<std::uint32_t> userId);

}  // namespace platform

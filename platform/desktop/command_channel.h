// The command channel between a second start of the program and the running
// one: a Windows mail-slot name becomes a Unix-domain datagram socket below
// the runtime folder ("\\.\mailslot\a\b" -> "<runtime>/mailslot/a/b", every
// folder private to the user). One datagram is one message.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The socket's path for a mail-slot name; none when the runtime folder
// cannot be used, the name is not a mail-slot name or the path is too long
// for a socket. Folders are made only when asked.
std::optional<std::string> CommandChannelPath(std::string_view mailslotName, bool makeFolders);

// Sends the text and one NUL as one datagram, without waiting. False when
// nobody listens or the datagram cannot be sent.
bool SendToCommandChannel(std::string_view mailslotName, std::string_view text);

// The receiving end. Listen only while holding the instance lock: it
// replaces a socket file left by an instance that ended. Datagrams from
// another user are dropped unread.
class CommandChannelServer {
public:
    static constexpr std::size_t kLargestText = 1023;

    struct Received {
        std::string text;   // up to the first NUL within the first 1023 bytes
        std::size_t size;   // bytes of the whole datagram
        bool longer;        // the datagram held more than 1023 bytes
    };

    CommandChannelServer() = default;
    ~CommandChannelServer();
    CommandChannelServer(const CommandChannelServer&) = delete;
    CommandChannelServer& operator=(const CommandChannelServer&) = delete;

    bool Listen(std::string_view mailslotName);
    bool IsListening() const { return m_fd >= 0; }
    // Without waiting.
    bool HasMessage();
    // Consumes one whole datagram; none when nothing waits.
    std::optional<Received> Read();
    void Close();

private:
    // Receives the next datagram of this user into buffer (peeking or
    // consuming); drops datagrams of other users. The datagram's full size,
    // or none when nothing waits.
    std::optional<std::size_t> Receive(char* buffer, std::size_t capacity, bool peek);

    int m_fd = -1;
    std::string m_path;
};

}  // namespace platform

/*
 * Turns a mail-slot name into a socket path below the runtime folder and passes single NUL-ended
 * messages over a Unix datagram socket. Sender and receiver derive the path through the same
 * function, so equal names meet at the same file. Peeking and reading share one receive loop,
 * which discards other users' datagrams before either caller sees them. The server holds its
 * descriptor and path from a successful Listen until Close; a descriptor of -1 means it is not
 * listening.
 */
#include "platform/desktop/command_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/text/os_path.h"
#include "platform/files/runtime_folder.h"
#include "platform/desktop/unix_socket_address.h"

namespace platform {
namespace {

constexpr std::string_view kMailslotPrefix = "\\\\.\\";

// The sender of a received datagram is this user.
bool FromThisUser(msghdr& header) {
    // The credentials arrive as ancillary data because Listen sets SO_PASSCRED. A datagram without
    // such a record counts as another user's.
    for (cmsghdr* control = CMSG_FIRSTHDR(&header); control; control = CMSG_NXTHDR(&header, control)) {
        if (control->cmsg_level != SOL_SOCKET || control->cmsg_type != SCM_CREDENTIALS) continue;
        ucred credentials{};
        // Copied out because CMSG_DATA need not be aligned for a ucred.
        std::memcpy(&credentials, CMSG_DATA(control), sizeof credentials);
        return credentials.uid == getuid();
    }
    return false;
}

}  // namespace

std::optional<std::string> CommandChannelPath(std::string_view mailslotName, bool makeFolders) {
    if (!mailslotName.starts_with(kMailslotPrefix)) return std::nullopt;
    const std::string relative = ToOsPath(mailslotName.substr(kMailslotPrefix.size()));
    // Keeps the path below the runtime folder. ".." is refused anywhere, even inside a name such
    // as "a..b", and a trailing slash would leave no file name for the socket.
    if (relative.empty() || relative.find("..") != std::string::npos || relative.front() == '/' ||
        relative.back() == '/')
        return std::nullopt;
    const std::optional<std::string> runtime = RuntimeFolder();
    if (!runtime) return std::nullopt;
    const std::size_t lastSlash = relative.rfind('/');
    // Only the part before the last slash becomes folders: "mailslot/a/b" makes "mailslot/a", and
    // "b" is left for the socket itself.
    if (makeFolders && lastSlash != std::string::npos &&
        !MakePrivateFolderTree(*runtime, relative.substr(0, lastSlash)))
        return std::nullopt;
    std::string path = *runtime + "/" + relative;
    // Built only to learn whether the path fits; callers fill their own address from the returned
    // path.
    sockaddr_un address;
    if (!MakeUnixSocketAddress(path, address)) return std::nullopt;
    return path;
}

bool SendToCommandChannel(std::string_view mailslotName, std::string_view text) {
    const std::optional<std::string> path = CommandChannelPath(mailslotName, false);
    if (!path) return false;
    sockaddr_un address;
    if (!MakeUnixSocketAddress(*path, address)) return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The NUL must travel in the same datagram, since Read cuts the text there; an empty text
    // still sends one byte.
    std::string datagram(text);
    datagram.push_back('\0');
    const ssize_t sent = sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
    return sent == static_cast<ssize_t>(datagram.size());
}

CommandChannelServer::~CommandChannelServer() { Close(); }

bool CommandChannelServer::Listen(std::string_view mailslotName) {
    Close();
    const std::optional<std::string> path = CommandChannelPath(mailslotName, true);
    if (!path) return false;
    sockaddr_un address;
    if (!MakeUnixSocketAddress(*path, address)) return false;
    struct stat info {};
    if (lstat(path->c_str(), &info) == 0) {
        // Only a socket left behind is replaced; anything else stays.
        if (!S_ISSOCK(info.st_mode) || unlink(path->c_str()) != 0) return false;
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const int on = 1;
    // Set before bind gives the socket its name, so that even the first datagram carries its
    // sender's credentials.
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    chmod(path->c_str(), 0600);
    m_fd = fd;
    m_path = *path;
    return true;
}

std::optional<std::size_t> CommandChannelServer::Receive(char* buffer, std::size_t capacity, bool peek) {
    if (m_fd < 0) return std::nullopt;
    for (;;) {
        // Rebuilt on each pass, because recvmsg overwrites the header's control length and flags.
        iovec part{buffer, capacity};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        // MSG_TRUNC returns the datagram's real length even when the buffer is smaller: 3000 bytes
        // read into 1023 still give 3000.
        const ssize_t size = recvmsg(m_fd, &header, MSG_DONTWAIT | MSG_TRUNC | (peek ? MSG_PEEK : 0));
        if (size < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (FromThisUser(header)) return static_cast<std::size_t>(size);
        // Another user's datagram: consumed and forgotten.
        if (peek) {
            // The peek left the datagram at the head of the queue, where the next pass would meet
            // it again. Receiving one byte removes the whole datagram.
            char ignored;
            recv(m_fd, &ignored, sizeof ignored, MSG_DONTWAIT);
        }
    }
}

bool CommandChannelServer::HasMessage() {
    char ignored;
    return Receive(&ignored, sizeof ignored, true).has_value();
}

std::optional<CommandChannelServer::Received> CommandChannelServer::Read() {
    char buffer[kLargestText];
    const std::optional<std::size_t> size = Receive(buffer, sizeof buffer, false);
    if (!size) return std::nullopt;
    // The size may exceed the buffer, so the NUL is sought only in the bytes stored. A text of
    // 1023 characters arrives with its NUL as 1024 bytes: all characters are kept and longer is
    // set.
    const std::size_t kept = std::min(*size, sizeof buffer);
    const char* end = static_cast<const char*>(std::memchr(buffer, '\0', kept));
    Received received;
    received.text.assign(buffer, end ? static_cast<std::size_t>(end - buffer) : kept);
    received.size = *size;
    received.longer = *size > kLargestText;
    return received;
}

void CommandChannelServer::Close() {
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
    // Closing a bound socket leaves its file behind, so it is removed here.
    unlink(m_path.c_str());
    m_path.clear();
}

}  // namespace platform

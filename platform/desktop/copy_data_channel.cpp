/*
 * Carries blocks of bytes from one program to a window of another over a Unix stream socket. The
 * client writes a length and then the block; at the other end a reader thread accepts connections,
 * gathers their bytes and cuts out complete frames. Each block goes into a mutex-guarded mailbox
 * shared by all listeners, followed by a posted notice, and DispatchPostedCopyData later takes it
 * out and sends it to the window's procedure. Close wakes the reader through a pipe and joins it
 * before releasing what the reader uses.
 */
#include "platform/desktop/copy_data_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"
#include "platform/files/runtime_folder.h"
#include "platform/desktop/unix_socket_address.h"
#include "platform/system/thread_start.h"

namespace platform {
namespace {

constexpr std::size_t kFrameHeader = 4;
constexpr char kFolder[] = "copydata";

// Atomic because the reader thread consults them while a test may set them from another thread.
std::atomic<bool> g_peerOverridden{false};
std::atomic<std::uint32_t> g_peerUser{0};

// A stream socket connected to the path; -1 when nobody listens there.
int ConnectTo(const std::string& path) {
    sockaddr_un address;
    if (!MakeUnixSocketAddress(path, address)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A stream may accept only part of the data, so the loop goes on from where the last send stopped.
// MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE. On false, some bytes may
// already have gone out.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The kernel reports the user of the connecting process, so nothing the peer sends can change the
// answer. A failed lookup counts as another user.
bool PeerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    const std::uint32_t user = g_peerOverridden ? g_peerUser.load() : credentials.uid;
    return user == getuid();
}

// The blocks received and not yet dispatched, with the window they go to.
struct Delivery {
    // Identifies the listener for DropMail; it is compared, never dereferenced.
    const void* listener;
    HWND window;
    std::string bytes;
};
std::mutex g_mailMutex;
std::deque<Delivery> g_mail;

// The block is stored before its notice is posted, so the handler of the notice can find it. The
// lock is released first, which keeps the message queue's work outside it.
void Deliver(const void* listener, HWND window, std::string bytes) {
    {
        std::lock_guard lock(g_mailMutex);
        g_mail.push_back({listener, window, std::move(bytes)});
    }
    PostMessage(window, WM_COPYDATA, kPostedCopyDataNotice, 0);
}

// Notices already posted are not withdrawn; one that finds no block makes DispatchPostedCopyData
// return 0.
void DropMail(const void* listener) {
    std::lock_guard lock(g_mailMutex);
    std::erase_if(g_mail, [listener](const Delivery& delivery) { return delivery.listener == listener; });
}

// One accepted connection and the bytes of its unfinished frame.
struct Connection {
    int fd;
    std::string pending;
};

// Cuts complete frames off the front; false when a frame's length is out of
// range, which ends the connection.
bool TakeFrames(Connection& connection, const void* listener, HWND window) {
    // One read may hold several frames, or only a piece of one, so this repeats until the front
    // frame is incomplete.
    for (;;) {
        if (connection.pending.size() < kFrameHeader) return true;
        const auto* header = reinterpret_cast<const unsigned char*>(connection.pending.data());
        // Low byte first: 05 01 00 00 gives 5 + 256 = 261. The top byte is widened to unsigned
        // before the shift, since a value of 0x80 or more would reach the sign bit of an int.
        const std::uint32_t length = header[0] | (header[1] << 8) | (header[2] << 16) |
                                     (static_cast<std::uint32_t>(header[3]) << 24);
        // Checked before the body is awaited, so the connection does not gather bytes for a frame
        // beyond the limit.
        if (length == 0 || length > kLargestCopyData) return false;
        // The subtraction cannot wrap, as at least the header is present here. With 104 bytes
        // pending and a length of 261, only 100 body bytes are there and the frame waits for the
        // next read.
        if (connection.pending.size() - kFrameHeader < length) return true;
        Deliver(listener, window, connection.pending.substr(kFrameHeader, length));
        connection.pending.erase(0, kFrameHeader + length);
    }
}

}  // namespace

std::optional<std::string> CopyDataChannelPath(std::string_view title, bool makeFolders) {
    // The title must be exactly one file name: a slash or a dot name would lead to another place,
    // and a NUL would end the path early.
    if (title.empty() || title == "." || title == ".." || title.find('/') != std::string_view::npos ||
        title.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::optional<std::string> runtime = RuntimeFolder();
    if (!runtime) return std::nullopt;
    if (makeFolders && !MakePrivateFolderTree(*runtime, kFolder)) return std::nullopt;
    std::string path = *runtime + "/" + kFolder + "/" + std::string(title);
    sockaddr_un address;
    if (!MakeUnixSocketAddress(path, address)) return std::nullopt;
    return path;
}

CopyDataClient::~CopyDataClient() { Close(); }

bool CopyDataClient::Connect(std::string_view title) {
    Close();
    const std::optional<std::string> path = CopyDataChannelPath(title, false);
    if (!path) return false;
    m_fd = ConnectTo(*path);
    return m_fd >= 0;
}

// Header and block go out as two writes, which the receiver joins again. After a failure the
// stream may hold part of a frame, and further bytes on this connection would be taken as its
// rest.
bool CopyDataClient::Send(std::string_view block) {
    if (block.empty() || block.size() > kLargestCopyData) return false;
    const auto length = static_cast<std::uint32_t>(block.size());
    // Written byte by byte so that the order does not depend on the processor: 261 becomes 05 01
    // 00 00.
    const char header[kFrameHeader] = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                                       static_cast<char>((length >> 16) & 0xFF),
                                       static_cast<char>((length >> 24) & 0xFF)};
    return SendRaw(std::string_view(header, kFrameHeader)) && SendRaw(block);
}

bool CopyDataClient::SendRaw(std::string_view bytes) { return m_fd >= 0 && WriteAll(m_fd, bytes.data(), bytes.size()); }

void CopyDataClient::Close() {
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
}

bool SendCopyData(std::string_view title, std::string_view block) {
    CopyDataClient client;
    return client.Connect(title) && client.Send(block);
}

// Lives on the heap so that its address stays the same when ownership moves into m_state; the
// reader thread and the mailbox entries both hold that address.
struct CopyDataListener::State {
    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::string path;
    HWND window = nullptr;
    std::thread reader;

    // Body of the reader thread. The connections are local to it and so need no lock.
    void Read() {
        std::vector<Connection> connections;
        for (;;) {
            // Rebuilt on each pass because connections come and go. Slot 0 is the wake pipe, slot
            // 1 the listening socket, and connection k sits in slot k + 2.
            std::vector<pollfd> watched = {{wakeRead, POLLIN, 0}, {listenFd, POLLIN, 0}};
            for (const Connection& connection : connections) watched.push_back({connection.fd, POLLIN, 0});
            if (poll(watched.data(), watched.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Tested first, so a stop takes precedence over waiting data.
            if (watched[0].revents != 0) break;
            if (watched[1].revents & POLLIN) Accept(connections);
            // Runs backwards so that an erase does not shift the connections still to be visited.
            // With three watched, i takes 4, 3 and 2 for connections 2, 1 and 0; one that Accept
            // has just appended has no slot yet and waits for the next poll.
            for (std::size_t i = watched.size(); i-- > 2;) {
                if (watched[i].revents == 0) continue;
                Connection& connection = connections[i - 2];
                if (!Receive(connection)) {
                    close(connection.fd);
                    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i - 2));
                }
            }
        }
        for (const Connection& connection : connections) close(connection.fd);
    }

    void Accept(std::vector<Connection>& connections) {
        // The listening socket does not block, so a client that vanished after poll cannot stall
        // the thread here.
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        // Another user's program is shut out before a byte is read.
        if (!PeerIsThisUser(fd)) {
            close(fd);
            return;
        }
        connections.push_back({fd, {}});
    }

    // False when the connection ends: closed by the peer (an unfinished
    // frame is dropped) or a frame out of range.
    bool Receive(Connection& connection) {
        char buffer[65536];
        // One read per pass is enough: poll reports the connection again while bytes remain, and
        // the other connections get their turn in between.
        const ssize_t size = recv(connection.fd, buffer, sizeof buffer, 0);
        if (size < 0) return errno == EINTR || errno == EAGAIN;
        if (size == 0) return false;
        connection.pending.append(buffer, static_cast<std::size_t>(size));
        // The State's address is the key under which Close later drops this listener's mail.
        return TakeFrames(connection, this, window);
    }
};

CopyDataListener::CopyDataListener() = default;

CopyDataListener::~CopyDataListener() { Close(); }

CopyDataListener::Result CopyDataListener::Listen(std::string_view title, HWND window) {
    Close();
    const std::optional<std::string> path = CopyDataChannelPath(title, true);
    if (!path) return Result::Failed;
    struct stat info {};
    if (lstat(path->c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) return Result::Failed;
        // A successful trial connection shows a live listener, which merely sees a connection that
        // ends without a frame.
        const int live = ConnectTo(*path);
        if (live >= 0) {
            close(live);
            return Result::NameTaken;
        }
        if (unlink(path->c_str()) != 0) return Result::Failed;
    }
    auto state = std::make_unique<State>();
    state->path = *path;
    state->window = window;
    sockaddr_un address;
    MakeUnixSocketAddress(*path, address);
    state->listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int wake[2];
    // State does not close its descriptors when destroyed, so each failure from here on must close
    // those opened so far and, once bound, remove the file.
    if (state->listenFd < 0 || pipe2(wake, O_CLOEXEC) != 0) {
        if (state->listenFd >= 0) close(state->listenFd);
        return Result::Failed;
    }
    state->wakeRead = wake[0];
    state->wakeWrite = wake[1];
    // The socket file is the user's alone from the moment it exists.
    const mode_t kept = umask(0177);
    const bool bound = bind(state->listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(kept);
    if (!bound || chmod(path->c_str(), 0600) != 0 || listen(state->listenFd, 8) != 0) {
        if (bound) unlink(path->c_str());
        close(state->listenFd);
        close(state->wakeRead);
        close(state->wakeWrite);
        return Result::Failed;
    }
    try {
        // The plain pointer stays valid because Close joins the thread before it destroys the
        // State.
        State* reading = state.get();
        state->reader = StartThread([reading] { reading->Read(); });
    } catch (const std::system_error&) {
        unlink(path->c_str());
        close(state->listenFd);
        close(state->wakeRead);
        close(state->wakeWrite);
        return Result::Failed;
    }
    m_state = std::move(state);
    return Result::Listening;
}

bool CopyDataListener::IsListening() const { return m_state != nullptr; }

void CopyDataListener::Close() {
    if (!m_state) return;
    const char wake = 1;
    while (write(m_state->wakeWrite, &wake, 1) < 0 && errno == EINTR) {
    }
    // The reader must have ended before its descriptors are closed, or it could poll a number
    // already reused. After the join no new mail can arrive either, so the DropMail below is
    // final.
    if (m_state->reader.joinable()) m_state->reader.join();
    close(m_state->listenFd);
    close(m_state->wakeRead);
    close(m_state->wakeWrite);
    unlink(m_state->path.c_str());
    DropMail(m_state.get());
    m_state.reset();
}

LRESULT DispatchPostedCopyData(HWND window) {
    std::string bytes;
    {
        std::lock_guard lock(g_mailMutex);
        // Deliver appends and the search starts at the front, so a window gets its blocks in the
        // order they were queued.
        const auto found = std::find_if(g_mail.begin(), g_mail.end(),
                                        [window](const Delivery& delivery) { return delivery.window == window; });
        if (found == g_mail.end()) return 0;
        bytes = std::move(found->bytes);
        g_mail.erase(found);
    }
    COPYDATASTRUCT record;
    record.cbData = static_cast<DWORD>(bytes.size());
    // Points into the local string, so the window's procedure must copy whatever it wants to keep
    // beyond this call. The mailbox lock is already released, so the procedure may close a
    // listener without a deadlock.
    record.lpData = bytes.data();
    return SendMessage(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
}

void SetCopyDataPeerUserForTesting(std::optional<std::uint32_t> userId) {
    // The id is stored before the flag, so a reader that sees the override also sees its user.
    g_peerUser = userId.value_or(0);
    g_peerOverridden = userId.has_value();
}

}  // namespace platform

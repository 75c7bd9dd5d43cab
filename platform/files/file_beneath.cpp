/*
 * Walks from the root folder down one component at a time, keeping a descriptor of the folder
 * reached so far, and opens the last component as the file to write. Lookups below the root are
 * relative to that descriptor, so a parent renamed meanwhile does not redirect the walk. A link or
 * a non-regular file in the way ends as Refused, other errors as Failed. Once created, the object
 * owns the descriptor, and a write error is remembered until Close reports it.
 */
#include "platform/files/file_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text/os_path.h"

namespace platform {

namespace {

// Closes a descriptor however the walk ends.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the held descriptor before taking the new one. The walk therefore opens the next
    // folder relative to the old one first and calls this afterwards.
    void Reset(int fd = -1) {
        if (m_fd >= 0) close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Asked after an open has failed, to tell a link in the way from other errors; the link itself is
// examined, not its target.
bool IsLinkAt(int folder, const std::string& osName) {
    struct stat info {};
    return fstatat(folder, osName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

std::string Reason(int error) { return std::strerror(error); }

// Joins components 0 to upTo: for a, b, c and upTo 1 the detail is "a/b". Passing the component
// count names the whole path, as the loop also stops at the end.
FileBeneath::Outcome Refused(const std::vector<std::string>& components, std::size_t upTo) {
    std::string path;
    for (std::size_t i = 0; i <= upTo && i < components.size(); ++i) path += (i ? "/" : "") + components[i];
    return {nullptr, FileBeneath::Status::Refused, path};
}

FileBeneath::Outcome Failed(int error) { return {nullptr, FileBeneath::Status::Failed, Reason(error)}; }

// The folder below, made when missing, never through a link.
int OpenSubfolder(int folder, const std::string& osName) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(folder, osName.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        // EEXIST is accepted because someone may have made the entry since the first open. The
        // second open applies the same flags, so a link or a file put there still fails.
        if (mkdirat(folder, osName.c_str(), 0777) != 0 && errno != EEXIST) return -1;
        fd = openat(folder, osName.c_str(), flags);
    }
    return fd;
}

}  // namespace

FileBeneath::Outcome FileBeneath::Create(std::string_view cp932Root, const std::vector<std::string>& cp932Components) {
    if (cp932Root.empty() || cp932Components.empty()) return Failed(EINVAL);
    Descriptor folder(open(ToOsPath(cp932Root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return Failed(errno);

    for (std::size_t i = 0; i + 1 < cp932Components.size(); ++i) {
        const std::string osName = ToOsPath(cp932Components[i]);
        const int next = OpenSubfolder(folder.Get(), osName);
        if (next < 0) {
            // Saved first, since the fstatat inside IsLinkAt may overwrite errno.
            const int error = errno;
            if (IsLinkAt(folder.Get(), osName)) return Refused(cp932Components, i);
            return Failed(error);
        }
        folder.Reset(next);
    }

    // Non-blocking, so a named pipe left in the way cannot hold the open up;
    // anything but a regular file is refused below.
    const std::string osName = ToOsPath(cp932Components.back());
    // O_TRUNC is left out on purpose: an existing file keeps its contents until fstat has shown it
    // to be regular, and ftruncate empties it then.
    Descriptor file(openat(folder.Get(), osName.c_str(),
                           O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (file.Get() < 0) {
        const int error = errno;
        // ENXIO is what a non-blocking open for writing gives on a pipe that nobody reads.
        if (IsLinkAt(folder.Get(), osName) || error == ENXIO) return Refused(cp932Components, cp932Components.size());
        return Failed(error);
    }
    struct stat info {};
    if (fstat(file.Get(), &info) != 0) return Failed(errno);
    if (!S_ISREG(info.st_mode)) return Refused(cp932Components, cp932Components.size());
    if (ftruncate(file.Get(), 0) != 0) return Failed(errno);
    const int flags = fcntl(file.Get(), F_GETFL);
    if (flags < 0 || fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Failed(errno);
    return {std::unique_ptr<FileBeneath>(new FileBeneath(file.Release())), Status::Created, std::string()};
}

FileBeneath::~FileBeneath() {
    if (m_descriptor >= 0) close(m_descriptor);
}

bool FileBeneath::Write(const void* source, std::size_t n) {
    const auto* bytes = static_cast<const char*>(source);
    // write may take fewer bytes than asked, so the loop goes on with the rest; an interrupted
    // call is simply repeated.
    while (n > 0 && m_descriptor >= 0) {
        const ssize_t written = write(m_descriptor, bytes, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            m_failed = true;
            return false;
        }
        bytes += written;
        n -= static_cast<std::size_t>(written);
    }
    return n == 0;
}

bool FileBeneath::Close() {
    if (m_descriptor < 0) return false;
    const bool synced = fsync(m_descriptor) == 0;
    const bool closed = close(m_descriptor) == 0;
    // Cleared even when close failed, so the destructor does not close the same number again and a
    // second Close returns false.
    m_descriptor = -1;
    return synced && closed && !m_failed;
}

}  // namespace platform

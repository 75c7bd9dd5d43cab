#include "platform/files/regular_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int OpenRegularOsFileForReading(const std::string& osPath, LinkRule links) {
    if (osPath.empty()) {
        errno = ENOENT;
        return -1;
    }
    // Without O_NONBLOCK the open of a FIFO waits for a writer for ever;
    // O_NOCTTY keeps a terminal named here from becoming ours.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == LinkRule::Refuse) flags |= O_NOFOLLOW;
    const int fd = open(osPath.c_str(), flags);
    if (fd < 0) return -1;
    struct stat info {};
    int refusal = 0;
    if (fstat(fd, &info) != 0) {
        refusal = errno;
    } else if (S_ISDIR(info.st_mode)) {
        refusal = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        refusal = EINVAL;
    } else {
        // A regular file is read the ordinary way from here on.
        const int status = fcntl(fd, F_GETFL);
        if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) refusal = errno;
    }
    if (refusal == 0) return fd;
    close(fd);
    errno = refusal;
    return -1;
}

std::optional<std::string> ReadRegularOsFile(const std::string& osPath, std::size_t limit) {
    const int fd = OpenRegularOsFileForReading(osPath);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buffer[65536];
    int failure = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failure = errno;
            break;
        }
        if (got == 0) break;
        if (static_cast<std::size_t>(got) > limit - content.size()) {
            failure = EFBIG;
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    if (failure == 0) return content;
    errno = failure;
    return std::nullopt;
}

}  // namespace platform
